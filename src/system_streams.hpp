// The process's standard input and output as byte_reader and byte_writer.
#pragma once

#include "streams.hpp"

namespace percentile {

class standard_input final : public byte_reader {
public:
    [[nodiscard]] std::optional<std::size_t> read(char* buffer, std::size_t capacity) override;
    // Moves the file offset back by `count` where standard input is seekable
    // (a regular file, not on Windows); elsewhere nothing.
    void unread(std::size_t count) noexcept override;
    // The system's error number of the read that failed, 0 before that.
    [[nodiscard]] int error() const noexcept { return error_; }

private:
    int error_ = 0;
};

class standard_output final : public byte_writer {
public:
    [[nodiscard]] bool write(const char* data, std::size_t size) override;
    // The system's error number of the write that failed, 0 before that.
    [[nodiscard]] int error() const noexcept { return error_; }

private:
    int error_ = 0;
};

}  // namespace percentile
