#include "streams.hpp"

#include <algorithm>
#include <cstring>

namespace percentile {

input_buffer::input_buffer(byte_reader& reader, std::span<char> storage,
                           wait_listener* listener) noexcept
    : reader_(reader), storage_(storage), listener_(listener) {}

int input_buffer::peek_after_refill(std::size_t ahead) noexcept {
    while (ahead >= available()) {
        if (exhausted_) return end_of_input;
        // Keep the unread bytes, moved to the front to make room.
        if (begin_ > 0) {
            std::memmove(storage_.data(), storage_.data() + begin_, available());
            end_ -= begin_;
            begin_ = 0;
        }
        if (listener_ != nullptr && !listener_->before_wait()) {
            exhausted_ = true;
            return end_of_input;
        }
        const std::size_t got = reader_.read(storage_.data() + end_, storage_.size() - end_);
        if (got == 0) {
            exhausted_ = true;
            return end_of_input;
        }
        end_ += got;
    }
    return static_cast<unsigned char>(storage_[begin_ + ahead]);
}

output_buffer::output_buffer(byte_writer& writer, std::span<char> storage) noexcept
    : writer_(writer), storage_(storage) {}

void output_buffer::append_slow(std::string_view text) noexcept {
    while (!text.empty()) {
        if (used_ == storage_.size() && !flush()) return;
        const std::size_t part = std::min(text.size(), storage_.size() - used_);
        std::memcpy(storage_.data() + used_, text.data(), part);
        used_ += part;
        text.remove_prefix(part);
    }
}

bool output_buffer::flush() noexcept {
    if (!failed_ && used_ > 0 && !writer_.write(storage_.data(), used_)) failed_ = true;
    used_ = 0;
    return !failed_;
}

std::size_t memory_reader::read(char* buffer, std::size_t capacity) {
    std::size_t count = std::min(capacity, rest_.size());
    if (chunk_ != 0) count = std::min(count, chunk_);
    if (count == 0) return 0;
    std::memcpy(buffer, rest_.data(), count);
    rest_.remove_prefix(count);
    return count;
}

}  // namespace percentile
