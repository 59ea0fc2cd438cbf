// Linked into the extension module when the C++ runtime is linked statically.
//
// libstdc++'s std::random_device object refers to arc4random (glibc 2.36) and getentropy
// (glibc 2.25), and it comes into the module with the string code that mentions it, although
// quarnel never creates a random device. Left to glibc, those references alone would raise the
// oldest glibc the module loads on to 2.36 and shut out most current distributions. These
// hidden definitions take the references instead. They ask the kernel directly, so they stay
// correct should anything ever call them. No header that declares the two is included, so that
// these definitions are the only declarations.

#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C" {

long syscall(long number, ...) noexcept;

__attribute__((visibility("hidden"))) int getentropy(void* buffer, std::size_t length) noexcept {
    if (length > 256) {  // the limit getentropy has everywhere
        errno = EIO;
        return -1;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const long got = syscall(SYS_getrandom, out, length, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        out += got;
        length -= static_cast<std::size_t>(got);
    }
    return 0;
}

__attribute__((visibility("hidden"))) std::uint32_t arc4random() noexcept {
    std::uint32_t value = 0;
    while (getentropy(&value, sizeof value) != 0) {
    }
    return value;
}

}  // extern "C"
