// SPDX-License-Identifier: MIT
#include <tarvon/TvnException.h>

#include "ClassNameStore.h"

#include <cstdint>
#include <typeinfo>
#include <utility>

namespace tarvon {

CTvnException::CTvnException() noexcept = default;

CTvnException::CTvnException(const CTvnException& other)
    : std::exception(), m_message(other.m_message), m_inner(CopyChain(other.m_inner.get())) {}

CTvnException& CTvnException::operator=(const CTvnException& other) {
    // Assigning an object to itself changes nothing: the very same inner objects stay, so
    // pointers the caller took from GetInnerException() stay valid and keep their classes.
    if (this == &other) {
        return *this;
    }
    // Build the new state completely before touching the old one: `other` may be a link of our
    // own chain, and a failed allocation must leave this object as it was.
    std::u16string message(other.m_message);
    std::unique_ptr<CTvnException> inner = CopyChain(other.m_inner.get());
    m_message.swap(message);
    m_inner.swap(inner);
    return *this;  // the old chain is destroyed with `inner`
}

CTvnException::~CTvnException() {
    // Unlink the chain one link at a time, so that destroying a long chain needs no deep recursion.
    std::unique_ptr<CTvnException> next = std::move(m_inner);
    while (next) {
        next = std::move(next->m_inner);
    }
}

const char* CTvnException::what() const noexcept {
    return detail::RenderedClassName(typeid(*this));
}

CTvnException* CTvnException::GetInnerException() const noexcept { return m_inner.get(); }

std::u16string CTvnException::GetMessage() const {
    if (!m_message.empty()) {
        return m_message;
    }
    std::u16string widened;
    for (const char* p = what(); *p != '\0'; ++p) {
        // Sign-extend: 0x01-0x7F give U+0001-U+007F, 0x80-0xFF give U+FF80-U+FFFF.
        const auto byte = static_cast<std::int16_t>(static_cast<signed char>(*p));
        widened.push_back(static_cast<char16_t>(static_cast<std::uint16_t>(byte)));
    }
    return widened;
}

std::u16string CTvnException::GetFullMessage() const {
    std::u16string full = GetMessage();
    for (const CTvnException* link = GetInnerException(); link != nullptr;
         link = link->GetInnerException()) {
        full.push_back(u' ');
        full += link->GetMessage();
    }
    return full;
}

void CTvnException::SetMessage(const std::u16string& message) { m_message = message; }

void CTvnException::SetInnerException(std::unique_ptr<CTvnException> inner) noexcept {
    m_inner = std::move(inner);
}

std::unique_ptr<CTvnException> CTvnException::CopyChain(const CTvnException* source) {
    // Each copied link is a plain CTvnException carrying its original's own message. Built
    // iteratively; if an allocation fails, `head` releases the links built so far.
    std::unique_ptr<CTvnException> head;
    std::unique_ptr<CTvnException>* tail = &head;
    for (; source != nullptr; source = source->m_inner.get()) {
        *tail = std::make_unique<CTvnException>();
        (*tail)->m_message = source->m_message;
        tail = &(*tail)->m_inner;
    }
    return head;
}

}  // namespace tarvon
