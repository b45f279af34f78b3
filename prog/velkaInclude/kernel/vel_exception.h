// The engine's recoverable failures, thrown by value and caught by reference. Constructing one allocates nothing;
// the description must outlive the exception.
#pragma once

class VelkaException {
public:
    static constexpr int kStackDepth = 32;

    VelkaException(int code, const char* description);
    VelkaException(const VelkaException&) = default;
    VelkaException& operator=(const VelkaException&) = default;
    virtual ~VelkaException() = default;

    int code;
    const char* description;
    // Return addresses when the exception was made, innermost first; unused entries are -1.
    void* callStack[kStackDepth];
};

// A failure of the script glue, such as an argument that could not be read.
class SquirrelError : public VelkaException {
public:
    explicit SquirrelError(const char* message) : VelkaException(1, message), message(message) {}

    const char* message;
};
