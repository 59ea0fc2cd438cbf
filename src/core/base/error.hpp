#pragma once
// The one exception type of the core: a state the core treats as impossible, or an embedded face
// that cannot be parsed. The binding layer turns it into the module's internal-failure exception.

#include <stdexcept>
#include <string>

namespace quarnel {

class InternalFailure : public std::runtime_error {
public:
    explicit InternalFailure(const std::string& message) : std::runtime_error(message) {}
};

// A value beyond one of the core's documented bounds (a tree too deep, a text with too many
// distinct span styles): the caller's input, not a fault of the core. The binding layer raises
// it as ValueError with this message.
class LimitError : public std::length_error {
public:
    explicit LimitError(const std::string& message) : std::length_error(message) {}
};

}  // namespace quarnel
