// SPDX-License-Identifier: MIT
// The parent's program, over the parent's own shared library.
#include <iostream>

int ParentRoundTrip(int value);

int main() {
    if (ParentRoundTrip(-123456789) != -123456789) {
        std::cerr << "parent: wrong value\n";
        return 1;
    }
    std::cout << "parent: the value came back\n";
    return 0;
}
