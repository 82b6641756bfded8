#include "tools/stream.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "arith/module1.h"
#include "tools/protocol.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace numtext {
namespace {

// Elements without initialisation, so a large buffer costs no writing before its use. Every
// allocation asks and may be refused; nothing throws.
template <typename T>
class Buffer {
 public:
  Buffer() = default;
  ~Buffer() { ::operator delete(data_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  T* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }

  // Replaces the buffer by one of `capacity` elements that starts with the first `keep` of
  // this one; false, with the buffer as it was, when memory is short.
  bool Resize(std::size_t capacity, std::size_t keep) {
    if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(T)) return false;
    T* fresh = static_cast<T*>(::operator new(capacity * sizeof(T), std::nothrow));
    if (fresh == nullptr) return false;
    Module1::AskForHugePages(fresh, capacity * sizeof(T));
    if (keep > 0) std::memcpy(fresh, data_, keep * sizeof(T));
    Release();
    data_ = fresh;
    capacity_ = capacity;
    return true;
  }

  void Release() {
    ::operator delete(data_);
    data_ = nullptr;
    capacity_ = 0;
  }

 private:
  T* data_ = nullptr;
  std::size_t capacity_ = 0;
};

// A few kilobytes that are always there, for when not even a small buffer can be had.
constexpr std::size_t kReserve = 4096;

// The answers on their way out, through one buffer of a fixed size: a long answer goes out
// in pieces as the buffer fills, so no answer needs memory of its own length.
class Output final : public ByteSink {
 public:
  Output(int fd, std::size_t block) : fd_(fd) {
    const bool own = buffer_.Resize(block, 0);
    base_ = own ? buffer_.data() : reserve_;
    room = base_;
    end = base_ + (own ? block : kReserve);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

  void Put(char c) {
    if (room == end) room = Refill(room);
    *room++ = c;
  }

  char* Refill(char* d) override {
    room = d;
    Flush();
    return room;
  }

  // A run longer than the buffer goes out as it stands, after what the buffer holds.
  void Write(const char* bytes, std::size_t n) override {
    if (n < static_cast<std::size_t>(end - base_)) {
      ByteSink::Write(bytes, n);
      return;
    }
    if (!Flush()) return;
    WriteAll(bytes, n);
  }

  // Writes out everything held; after a failure, drops it.
  bool Flush() {
    WriteAll(base_, static_cast<std::size_t>(room - base_));
    room = base_;
    return error_ == 0;
  }

 private:
  void WriteAll(const char* p, std::size_t n) {
    const char* const stop = p + n;
    while (p < stop && error_ == 0) {
      const ssize_t wrote = write(fd_, p, static_cast<std::size_t>(stop - p));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        error_ = wrote < 0 ? errno : EIO;
        break;
      }
      p += wrote;
    }
  }

  int fd_;
  int error_ = 0;
  Buffer<char> buffer_;
  char* base_ = nullptr;
  char reserve_[kReserve];
};

// How many bytes at the end of `bytes` (at most 3) begin a UTF-8 sequence that the bytes after
// them may complete. Decoding those later, together with what follows, gives what decoding all
// at once would: a sequence never reaches back over a lead byte.
std::size_t OpenSequence(const char* bytes, std::size_t n) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(n, 3); ++back) {
    const auto b = static_cast<unsigned char>(bytes[n - back]);
    if (b < 0x80) return 0;
    if (b < 0xC0) continue;  // a continuation byte
    const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    return len > back ? back : 0;
  }
  return 0;
}

// How many bytes at the start of bytes[0, n) are ASCII and neither TAB nor LF.
std::size_t PlainPrefix(const char* bytes, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    // The sign bit of a byte is set exactly when it is not ASCII.
    if (_mm_movemask_epi8(_mm_or_si128(ends, v)) != 0) break;
  }
#endif
  for (; i < n; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x80 || b == '\t' || b == '\n') break;
  }
  return i;
}

// Reads request lines block by block and answers each as its LF arrives. A line is never held
// whole: its operation is gathered in a few bytes, the fields it uses are copied into one
// buffer, and whatever else it holds is passed over. The fields stay bytes while they are ASCII
// and the operation runs on bytes (RunsOnBytes); else they are decoded into one buffer of
// UTF-16 units as they come, the ASCII bytes before the first other one widened once.
class Server {
 public:
  Server(int in, int out, std::FILE* report, const ServeOptions& options)
      : in_(in),
        report_(report),
        options_(options),
        block_(std::max<std::size_t>(options.block, 64)),
        output_(out, block_) {
    const bool own = chunk_.Resize(block_, 0);
    bytes_ = own ? chunk_.data() : reserve_;
    bytes_capacity_ = own ? block_ : kReserve;
    // A regular file bounds every line by what is left of it, so the units of a long line are
    // had in one allocation.
    struct stat st {};
    if (fstat(in, &st) == 0 && S_ISREG(st.st_mode)) {
      const off_t at = lseek(in, 0, SEEK_CUR);
      if (at >= 0 && st.st_size >= at) {
        file_size_ = static_cast<std::size_t>(st.st_size);
        offset_ = line_start_ = static_cast<std::size_t>(at);
        if (options.map_files && file_size_ - offset_ > block_) Map();
      }
    }
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() {
    if (map_ != nullptr) munmap(map_, map_length_);
  }

  int Serve() {
    std::size_t carried = 0;  // bytes of an open UTF-8 sequence kept at the front
    if (map_ != nullptr) {
      const int failed = ServeMapped(carried);
      if (failed != 0) return failed;
    }
    while (true) {
      std::size_t chunk = bytes_capacity_ - carried;
      char* const field = carried == 0 ? FieldRoom(chunk) : nullptr;
      const ssize_t got = read(in_, field != nullptr ? field : bytes_ + carried, chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        std::fprintf(report_, "numtext: reading the requests: %s\n", std::strerror(errno));
        return 1;
      }
      if (got == 0) break;
      const long long before = line_number_;
      if (field != nullptr) {
        carried = TakeIntoField(static_cast<std::size_t>(got));
      } else {
        carried = Consume(carried + static_cast<std::size_t>(got));
      }
      if (line_number_ != before && !Written()) return 1;
    }
    if (carried > 0) Segment(bytes_, carried);  // the end of the input closes the sequence
    if (line_started_) FinishLine();
    if (!Written()) return 1;
    return unknown_seen_ ? 2 : 0;
  }

 private:
  enum class Stage { kOperation, kField, kPassOver };

  // Maps the rest of the file, from the page that holds its current offset; left unmapped
  // where that fails, and the file is read as any other.
  void Map() {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t from = offset_ / page_ * page_;
    void* map =
        mmap(nullptr, file_size_ - from, PROT_READ, MAP_PRIVATE, in_, static_cast<off_t>(from));
    if (map == MAP_FAILED) return;
    map_ = static_cast<char*>(map);
    map_offset_ = from;
    map_length_ = file_size_ - from;
  }

  // Answers every line of the mapping that ends in it, each from where it lies. The bytes after
  // the last LF go to the block, as read bytes do, and reading goes on after the mapping, where
  // the file may have grown; `carried` is what Consume left of them. Returns 0, or 1 when the
  // answers could not be written.
  int ServeMapped(std::size_t& carried) {
    const char* p = map_ + (offset_ - map_offset_);
    const char* const end = map_ + map_length_;
    const char* flushed = p;
    char* released = map_;
    Request request;
    while (p < end &&
           SplitRequest(std::string_view(p, static_cast<std::size_t>(end - p)), request)) {
      AnswerLine(request);
      p += request.length;
      if (output_.failed() || static_cast<std::size_t>(p - flushed) >= block_) {
        if (!Written()) return 1;
        flushed = p;
      }
      // The pages of answered lines leave the process (the file keeps them), so a long file
      // of short lines holds no more memory than a short one.
      if (static_cast<std::size_t>(p - released) >= 8 * block_ + page_) {
        char* const upto = map_ + static_cast<std::size_t>(p - map_) / page_ * page_;
        madvise(released, static_cast<std::size_t>(upto - released), MADV_DONTNEED);
        released = upto;
      }
    }
    if (!Written()) return 1;
    offset_ = line_start_ = map_offset_ + static_cast<std::size_t>(p - map_);
    while (p < end) {
      const std::size_t n = std::min(static_cast<std::size_t>(end - p), bytes_capacity_ - carried);
      std::memcpy(bytes_ + carried, p, n);
      p += n;
      carried = Consume(carried + n);
    }
    if (lseek(in_, static_cast<off_t>(map_offset_ + map_length_), SEEK_SET) < 0) {
      std::fprintf(report_, "numtext: reading the requests: %s\n", std::strerror(errno));
      return 1;
    }
    return 0;
  }

  // Answers one whole line of the mapping as FinishLine answers it.
  void AnswerLine(const Request& request) {
    ++line_number_;
    const std::string_view op = request.op;
    double ms = 0;
    if (op.size() > kOperationBytes || FieldsUsed(op) == 0) {
      unknown_seen_ = true;
      std::fprintf(report_, "numtext: line %lld: unknown operation \"%.*s\"\n", line_number_,
                   static_cast<int>(std::min<std::size_t>(op.size(), kOperationBytes)), op.data());
    } else {
      ms = WriteReply([&] { return RunRequest(request); });
    }
    EndLine(ms);
  }

  // Where the next read goes when it goes straight to the end of a long field held as bytes,
  // which then needs no copy from the block; nullptr when it goes to the block. `chunk` is
  // how many bytes the read may take: never more than the block holds (what follows the field
  // goes there) nor, in a regular file, than the file has left (the field's buffer has room
  // for that).
  char* FieldRoom(std::size_t& chunk) {
    if (stage_ != Stage::kField || !as_bytes_ || held_ - begins_[field_ - 1] < block_) {
      return nullptr;
    }
    if (file_size_ > 0) {
      if (file_size_ <= offset_) return nullptr;
      chunk = std::min(chunk, file_size_ - offset_);
    }
    if (!Room(field_bytes_, held_ + chunk, held_)) return nullptr;  // the line is passed over
    return field_bytes_.data() + held_;
  }

  // Takes the n bytes a read put at the end of the field: those before the first TAB, LF or
  // byte that is not ASCII stay there, and the rest go through the block as any read does.
  // Returns what Consume returns.
  std::size_t TakeIntoField(std::size_t n) {
    char* const at = field_bytes_.data() + held_;
    const std::size_t plain = PlainPrefix(at, n);
    if (plain > 0) last_byte_ = at[plain - 1];
    held_ += plain;
    offset_ += plain;
    if (plain == n) return 0;
    std::memmove(bytes_, at + plain, n - plain);
    return Consume(n - plain);
  }

  // Takes bytes_[0, n): answers every line whose LF is there and returns how many bytes at the
  // end were moved to the front, to be read again with the bytes after them.
  std::size_t Consume(std::size_t n) {
    std::size_t pos = 0;
    while (pos < n) {
      const void* lf = std::memchr(bytes_ + pos, '\n', n - pos);
      const std::size_t line_end =
          lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes_) : n;
      line_started_ = true;
      while (stage_ != Stage::kPassOver) {
        const void* tab = std::memchr(bytes_ + pos, '\t', line_end - pos);
        const std::size_t stop =
            tab != nullptr ? static_cast<std::size_t>(static_cast<const char*>(tab) - bytes_)
                           : line_end;
        std::size_t keep = 0;
        if (stop == n && stage_ == Stage::kField) keep = OpenSequence(bytes_ + pos, stop - pos);
        if (stop > pos) last_byte_ = bytes_[stop - 1];
        Segment(bytes_ + pos, stop - keep - pos);
        if (keep > 0) {
          std::memmove(bytes_, bytes_ + stop - keep, keep);
          offset_ += n - keep;
          return keep;
        }
        if (tab == nullptr) break;
        last_byte_ = '\t';
        NextField();
        pos = stop + 1;
      }
      if (stage_ == Stage::kPassOver && line_end > pos) last_byte_ = bytes_[line_end - 1];
      if (lf == nullptr) break;
      line_start_ = offset_ + line_end + 1;
      FinishLine();
      if (output_.failed()) return 0;  // the caller reports it
      pos = line_end + 1;
    }
    offset_ += n;
    return 0;
  }

  // Takes the bytes of the current field that [bytes, bytes + n) holds.
  void Segment(const char* bytes, std::size_t n) {
    if (stage_ == Stage::kOperation) {
      const std::size_t take = std::min(n, kOperationBytes - operation_size_);
      std::memcpy(operation_ + operation_size_, bytes, take);
      operation_size_ += take;
      operation_long_ = operation_long_ || take < n;
    } else if (stage_ == Stage::kField && n > 0) {
      const std::string_view segment(bytes, n);
      if (as_bytes_) {
        if (IsAscii(segment)) {
          if (!Room(field_bytes_, held_ + n, held_)) return;
          std::memcpy(field_bytes_.data() + held_, bytes, n);
          held_ += n;
          return;
        }
        if (!Widen(n)) return;
      }
      if (!Room(units_, held_ + n, held_)) return;
      held_ += DecodeUtf8(segment, units_.data() + held_);
    }
  }

  // Makes room for `needed` elements in `buffer`, keeping its first `keep`, or passes over the
  // rest of the line, which then answers the out-of-memory message.
  template <typename T>
  bool Room(Buffer<T>& buffer, std::size_t needed, std::size_t keep) {
    if (needed <= buffer.capacity()) return true;
    // The line holds no more units than the file has bytes left: where that is known, a line
    // longer than a block gets them in one allocation, instead of doubling to its length.
    const std::size_t bound = file_size_ > line_start_ ? file_size_ - line_start_ : 0;
    if ((needed > block_ && bound > needed && buffer.Resize(bound, keep)) ||
        buffer.Resize(std::max({needed, 2 * buffer.capacity(), kReserve}), keep)) {
      return true;
    }
    refused_ = true;
    stage_ = Stage::kPassOver;
    held_ = 0;
    units_.Release();
    field_bytes_.Release();
    return false;
  }

  // A byte that is not ASCII in a field held as bytes: the line goes on in UTF-16 units, with
  // room for `more` after the bytes held so far, which are widened (each is ASCII).
  bool Widen(std::size_t more) {
    as_bytes_ = false;
    if (!Room(units_, held_ + more, 0)) return false;
    const char* from = field_bytes_.data();
    char16_t* to = units_.data();
    for (std::size_t i = 0; i < held_; ++i) to[i] = static_cast<unsigned char>(from[i]);
    field_bytes_.Release();
    return true;
  }

  std::string_view Operation() const { return {operation_, operation_size_}; }

  // A TAB: the field after it begins.
  void NextField() {
    if (stage_ == Stage::kOperation) {
      used_ = operation_long_ ? 0 : FieldsUsed(Operation());
      as_bytes_ = used_ > 0 && RunsOnBytes(Operation());
    } else {
      ends_[field_ - 1] = held_;
    }
    ++field_;
    if (field_ >= used_) {
      stage_ = Stage::kPassOver;
    } else {
      stage_ = Stage::kField;
      begins_[field_ - 1] = ends_[field_ - 1] = held_;
    }
  }

  void FinishLine() {
    ++line_number_;
    // A CR before the LF, or at the very end of the input, belongs to the line end.
    const bool cr = last_byte_ == '\r';
    if (stage_ == Stage::kOperation) {
      if (cr && operation_size_ > 0 && !operation_long_) --operation_size_;
      used_ = operation_long_ ? 0 : FieldsUsed(Operation());
      as_bytes_ = used_ > 0 && RunsOnBytes(Operation());
    } else if (stage_ == Stage::kField) {
      if (cr && held_ > begins_[field_ - 1]) --held_;
      ends_[field_ - 1] = held_;
    }

    double ms = 0;
    if (refused_) {
      WriteOutOfMemory();
    } else if (used_ == 0) {
      unknown_seen_ = true;
      std::fprintf(report_, "numtext: line %lld: unknown operation \"%.*s\"\n", line_number_,
                   static_cast<int>(std::min<std::size_t>(operation_size_, 40)), operation_);
    } else {
      ms = WriteReply([&] {
        return as_bytes_ ? RunBytes(Operation(), BytesHeld())
                         : RunDecoded(Operation(), UnitsHeld());
      });
    }
    EndLine(ms);

    // The next line starts afresh; the units of a long line give their memory back.
    stage_ = Stage::kOperation;
    operation_size_ = 0;
    operation_long_ = refused_ = line_started_ = false;
    last_byte_ = 0;
    as_bytes_ = false;
    field_ = used_ = held_ = 0;
    std::fill(std::begin(begins_), std::end(begins_), 0);
    std::fill(std::begin(ends_), std::end(ends_), 0);
    if (units_.capacity() > 8 * block_) units_.Release();
    if (field_bytes_.capacity() > 8 * block_) field_bytes_.Release();
  }

  Fields8 BytesHeld() const {
    Fields8 texts;
    for (std::size_t k = 0; k < texts.size(); ++k) {
      texts[k] = std::string_view(field_bytes_.data() + begins_[k], ends_[k] - begins_[k]);
    }
    return texts;
  }

  Fields16 UnitsHeld() const {
    Fields16 texts;
    for (std::size_t k = 0; k < texts.size(); ++k) {
      texts[k] = std::u16string_view(units_.data() + begins_[k], ends_[k] - begins_[k]);
    }
    return texts;
  }

  // Writes the answer `run` makes, or the refusal when not even that could be held; returns the
  // calculation's milliseconds (0 when refused).
  template <class Run>
  double WriteReply(Run&& run) {
    try {
      const Reply reply = run();
      WriteAnswer(reply, output_);
      return static_cast<double>(reply.elapsed.count()) / 1e6;
    } catch (const std::bad_alloc&) {  // not even the refusal could be held
      WriteOutOfMemory();
      return 0;
    }
  }

  // Ends the answer's line, and reports its time when asked to.
  void EndLine(double ms) {
    output_.Put('\n');
    if (options_.timing) std::fprintf(report_, "line %lld: %.3f ms\n", line_number_, ms);
  }

  void WriteOutOfMemory() {
    output_.Put('\t');
    WriteEscaped(Module1::kOutOfMemoryText, output_);
  }

  bool Written() {
    if (output_.Flush()) return true;
    std::fprintf(report_, "numtext: writing the answers: %s\n", std::strerror(output_.error()));
    return false;
  }

  static constexpr std::size_t kOperationBytes = 40;  // longer is unknown

  const int in_;
  std::FILE* const report_;
  const ServeOptions options_;
  const std::size_t block_;
  Output output_;
  Buffer<char> chunk_;
  // The rest of a regular file, mapped from map_offset_ (options.map_files).
  char* map_ = nullptr;
  std::size_t map_offset_ = 0, map_length_ = 0, page_ = 4096;
  char* bytes_ = nullptr;
  std::size_t bytes_capacity_ = 0;
  char reserve_[kReserve];

  // Where the input stands, for a regular file: its size, the offset of bytes_[0] (of the
  // next read once a block is consumed) and of the current line's start.
  std::size_t file_size_ = 0, offset_ = 0, line_start_ = 0;

  // The current line.
  Stage stage_ = Stage::kOperation;
  char operation_[kOperationBytes];
  std::size_t operation_size_ = 0;
  bool operation_long_ = false;
  bool refused_ = false;       // too long to hold: answers the out-of-memory message
  bool line_started_ = false;  // a byte of it has been read
  char last_byte_ = 0;
  std::size_t field_ = 0;  // 0 for the operation, k for the field after the k-th TAB
  std::size_t used_ = 0;   // FieldsUsed of the operation, once it is complete
  // The fields used, held in field_bytes_ while as_bytes_, else in units_: held_ elements,
  // field k + 1 at [begins_[k], ends_[k]).
  bool as_bytes_ = false;
  Buffer<char> field_bytes_;
  Buffer<char16_t> units_;
  std::size_t held_ = 0;
  std::size_t begins_[4] = {}, ends_[4] = {};

  long long line_number_ = 0;
  bool unknown_seen_ = false;
};

}  // namespace

int Serve(int in, int out, std::FILE* report, const ServeOptions& options) {
  Server server(in, out, report, options);
  return server.Serve();
}

}  // namespace numtext
