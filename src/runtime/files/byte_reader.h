// Sequential input one byte at a time, as line input needs it.
#pragma once

#include <string_view>

namespace orbendale {

class ByteReader {
 public:
  static constexpr int kEnd = -1;
  virtual ~ByteReader() = default;
  // The next byte (0-255) without taking it, or kEnd when no byte is left.
  virtual int Peek() = 0;
  // Takes the byte that Peek returned.
  virtual void Advance() = 0;
};

class MemoryByteReader final : public ByteReader {
 public:
  explicit MemoryByteReader(std::string_view bytes) : bytes_(bytes) {}
  int Peek() override {
    return position_ < bytes_.size() ? static_cast<unsigned char>(bytes_[position_]) : kEnd;
  }
  void Advance() override { ++position_; }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

}  // namespace orbendale
