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

}  // namespace quarnel
