// SPDX-License-Identifier: MIT
/// \file
/// CTvnException: the base of every exception thrown by the tarvon libraries.
///
/// An exception carries a message of 16-bit units and may own one inner exception (its cause),
/// which may own one in turn: a finite chain, never shared between two exceptions.
///
/// - what() names the object's most-derived class, "class tarvon::io::CEOFException" for
///   instance. The text stays valid after the exception is gone, until the library is unloaded.
///   The library's own four classes always name themselves exactly, with no allocation, also
///   from a static destructor and when memory has run out. A class derived elsewhere is named
///   from a store that the library keeps until it is unloaded (the class's own library may be
///   unloaded first); if memory runs out while naming it, or once that store has been destroyed
///   (a static destructor that runs after the library's own), it is named as the base class,
///   "class tarvon::CTvnException".
/// - GetMessage() is the message set by SetMessage(), or, while that is empty, what() widened
///   byte by byte (each byte sign-extended to 16 bits).
/// - GetFullMessage() is GetMessage() of this exception and of each link of its chain, joined by
///   one U+0020 space.
///
/// Ownership: an exception owns its inner exception and destroys it with itself. A copy (by
/// construction or assignment) gets an independent copy of the whole chain, each copied link a
/// plain CTvnException whatever the class of its original.
///
/// Threads: one exception object is used by one thread at a time; what() may be called on
/// different objects in different threads at once.
///
/// Throws: only std::bad_alloc, while copying a message or a chain. A copy constructor that
/// fails releases what it had built; a failed assignment leaves the target as it was.
/// Assigning an exception to itself changes nothing: the same inner objects stay.
///
/// Where wchar_t is a 16-bit unit (Windows), GetMessageWide(), GetFullMessageWide() and
/// SetMessageWide() give and take the same units as wchar_t text. They are inline and not
/// virtual: they call the std::u16string forms, which a derived class may override.
///
/// Exported, type information included, although only the I/O classes need to be: a caller's
/// catch (const tarvon::CTvnException&) of an exception thrown inside the shared library finds
/// the handler only through the one exported type information of this class.
#pragma once

#include <tarvon/Export.h>
#include <tarvon/detail/WideChar.h>

#include <exception>
#include <memory>
#include <string>

namespace tarvon {

/// The base of every exception thrown by the tarvon libraries: a message of 16-bit units and
/// an owned chain of inner exceptions.
///
/// What follows is the file's contract (what() and the messages, ownership, threads, what
/// throws), on this page as well:
///
/// \copydetails TvnException.h
class TVNIOU_API CTvnException : public std::exception {
public:
    /// No message, no inner exception.
    CTvnException() noexcept;
    /// Copies the message and the whole inner chain, each link a plain CTvnException. Throws
    /// std::bad_alloc, having released what it built.
    CTvnException(const CTvnException& other);
    /// Copies the message and a fresh copy of `other`'s chain, and only then drops the chain it
    /// held, so assigning a link of its own chain is safe; assigning itself changes nothing. Throws
    /// std::bad_alloc, the target left as it was.
    CTvnException& operator=(const CTvnException& other);
    /// Destroys the inner chain with this exception.
    ~CTvnException() override;

    /// "class " followed by the namespaces and name of the most-derived class, joined by "::".
    const char* what() const noexcept override;

    /// The cause, or null. Ownership stays with this exception.
    virtual CTvnException* GetInnerException() const noexcept;

    /// The message set by SetMessage(), or, while it is empty, what() widened byte by byte, each
    /// byte sign-extended. Throws std::bad_alloc only.
    virtual std::u16string GetMessage() const;
    /// GetMessage() of this exception and of each link of its chain, joined by one U+0020 space.
    /// Throws std::bad_alloc only.
    virtual std::u16string GetFullMessage() const;
    /// Replaces the message with a copy of `message`; an empty one brings back the class name.
    /// Throws std::bad_alloc only.
    virtual void SetMessage(const std::u16string& message);

    /// Makes `inner` the cause; any previous cause is destroyed. Null removes the cause.
    void SetInnerException(std::unique_ptr<CTvnException> inner) noexcept;

#if defined(TVNIOU_WCHAR_IS_UTF16)
    /// GetMessage() as wchar_t text: the same 16-bit units.
    /// \return a new string. \throws std::bad_alloc.
    std::wstring GetMessageWide() const { return Wide(GetMessage()); }
    /// GetFullMessage() as wchar_t text: the same 16-bit units.
    /// \return a new string. \throws std::bad_alloc.
    std::wstring GetFullMessageWide() const { return Wide(GetFullMessage()); }
    /// SetMessage() from wchar_t text, unit for unit.
    /// \param message the new message. \throws std::bad_alloc.
    void SetMessageWide(const std::wstring& message) {
        SetMessage(std::u16string(message.begin(), message.end()));
    }
#endif

private:
    static std::unique_ptr<CTvnException> CopyChain(const CTvnException* source);
#if defined(TVNIOU_WCHAR_IS_UTF16)
    static std::wstring Wide(const std::u16string& units) {
        return std::wstring(units.begin(), units.end());
    }
#endif

    std::u16string m_message;
    std::unique_ptr<CTvnException> m_inner;
};

}  // namespace tarvon
