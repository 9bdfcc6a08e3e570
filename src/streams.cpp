/*
 * Slow paths behind the inline peek() and append(), taken when the window lacks the byte or the
 * text does not fit.
 */
#include "streams.hpp"

#include <algorithm>
#include <cstring>

namespace percentile {

int input_buffer::peek_after_refill(std::size_t ahead) noexcept {
    // A read may bring a single byte, so peek(2) on an empty window can take three rounds.
    while (ahead >= available()) {
        if (exhausted_) return end_of_input;
        // Keep the unread bytes, moved to the front to make room.
        if (begin_ > 0) {
            std::memmove(storage_.data(), storage_.data() + begin_, available());
            end_ -= begin_;
            begin_ = 0;
        }
        if (tied_ != nullptr && !tied_->flush()) {
            exhausted_ = true;
            return end_of_input;
        }
        const std::optional<std::size_t> got =
            reader_.read(storage_.data() + end_, storage_.size() - end_);
        if (!got || *got == 0) {
            // Sticky: the reader is not asked again, while bytes already buffered can still be
            // peeked.
            exhausted_ = true;
            failed_ = !got;
            return end_of_input;
        }
        end_ += *got;
    }
    return static_cast<unsigned char>(storage_[begin_ + ahead]);
}

void output_buffer::append_slow(std::string_view text) noexcept {
    while (!text.empty()) {
        // With 3 of 4 bytes used, ten more go in as 1, 4, 4 and 1.
        if (used_ == storage_.size() && !flush()) return;
        const std::size_t part = std::min(text.size(), storage_.size() - used_);
        std::memcpy(storage_.data() + used_, text.data(), part);
        used_ += part;
        text.remove_prefix(part);
    }
}

bool output_buffer::flush() noexcept {
    if (!failed_ && used_ > 0 && !writer_.write(storage_.data(), used_)) failed_ = true;
    // Emptied even on failure, so reserve() still has room to hand out.
    used_ = 0;
    return !failed_;
}

}  // namespace percentile
