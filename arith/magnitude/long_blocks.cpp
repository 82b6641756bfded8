// Long blocks of memory for the kernels' temporaries, kept between uses (kernels.h).
#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"

namespace magnitude::kernels {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t Rounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// The blocks given back, for the next to take. Up to cutoffs::kLongKeepBytes in all they stay
// the process's; the rest, each up to cutoffs::kLongLendBytes, are lent to the system
// (madvise(MADV_FREE)): it takes their pages back whenever it needs the memory (the next user
// then faults them in, cleared, as it would fresh memory), and until then they serve the next
// calculation as they are, so a desktop calculator holds no memory another program could use.
// The blocks out are listed with their sizes, so that a block longer than its user asked for
// comes back whole.
class Kept {
 public:
  static Kept& Get() {
    static Kept kept;
    return kept;
  }

  void* Take(std::size_t bytes) {
    bytes = Rounded(std::max<std::size_t>(bytes, 1));
    std::array<void*, kSlots> drop{};
    {
      const std::lock_guard<std::mutex> lock(m_);
      Block* best = nullptr;
      for (Block& block : kept_) {
        if (block.p != nullptr && block.bytes >= bytes &&
            (best == nullptr || block.bytes < best->bytes)) {
          best = &block;
        }
      }
      // Not one more than twice as long: the next longer request would find none left (a
      // division's Newton steps ask for ever longer blocks, and for short ones between them).
      if (best != nullptr && best->bytes <= 2 * bytes) {
        if (!best->lent) held_ -= best->bytes;
        const Block taken = std::exchange(*best, Block{});
        Note(taken);
        return taken.p;
      }
      // Lent blocks too short for the request go back to the system: their pages would only
      // add to the new block's (kept, they raised a 10^8-digit division's peak by a fifth).
      for (std::size_t i = 0; i < kSlots; ++i) {
        if (kept_[i].p != nullptr && kept_[i].lent && kept_[i].bytes < bytes) {
          drop[i] = std::exchange(kept_[i], Block{}).p;
        }
      }
    }
    for (void* p : drop) std::free(p);
    void* p = std::aligned_alloc(kHugePage, bytes);
    if (p == nullptr) {
      Release();
      p = std::aligned_alloc(kHugePage, bytes);
      if (p == nullptr) throw std::bad_alloc();
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    const std::lock_guard<std::mutex> lock(m_);
    Note(Block{p, bytes, false});
    return p;
  }

  void Give(void* p, std::size_t bytes) noexcept {
    Block block{p, Rounded(std::max<std::size_t>(bytes, 1)), false};
    void* drop = nullptr;
    {
      const std::lock_guard<std::mutex> lock(m_);
      for (Block& out : out_) {
        if (out.p == p) {
          block.bytes = std::exchange(out, Block{}).bytes;
          break;
        }
      }
      // Held where the process's share has room, else lent; neither: freed.
      const bool held = held_ + block.bytes <= cutoffs::kLongKeepBytes;
      block.lent = !held && Lend(p, block.bytes);
      Block* const slot = held || block.lent ? SlotFor(block.bytes) : nullptr;
      if (slot != nullptr) {
        if (slot->p != nullptr && !slot->lent) held_ -= slot->bytes;
        if (held) held_ += block.bytes;
        drop = std::exchange(*slot, block).p;
      } else {
        drop = p;
      }
    }
    std::free(drop);
  }

  void Release() noexcept {
    std::array<void*, kSlots> drop{};
    {
      const std::lock_guard<std::mutex> lock(m_);
      for (std::size_t i = 0; i < kSlots; ++i) drop[i] = std::exchange(kept_[i], Block{}).p;
      held_ = 0;
    }
    for (void* p : drop) std::free(p);
  }

  ~Kept() { Release(); }

 private:
  struct Block {
    void* p = nullptr;
    std::size_t bytes = 0;
    bool lent = false;
  };
  // A division of 10^8 digits has about six long blocks in use at once, and as many of other
  // lengths from its Newton steps.
  static constexpr std::size_t kSlots = 8;
  static constexpr std::size_t kOut = 64;

  Kept() = default;

  // A free slot, else the one of the shortest block kept if that is shorter than `bytes`, else
  // null.
  Block* SlotFor(std::size_t bytes) noexcept {
    Block* shortest = &kept_[0];
    for (Block& kept : kept_) {
      if (kept.p == nullptr) return &kept;
      if (kept.bytes < shortest->bytes) shortest = &kept;
    }
    return shortest->bytes < bytes ? shortest : nullptr;
  }

  // Lists a block handed out (when the list is full, it comes back as long as its user asked).
  void Note(const Block& block) noexcept {
    for (Block& out : out_) {
      if (out.p == nullptr) {
        out = block;
        return;
      }
    }
  }

  static bool Lend(void* p, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_FREE)
    return bytes <= cutoffs::kLongLendBytes && madvise(p, bytes, MADV_FREE) == 0;
#else
    (void)p;
    (void)bytes;
    return false;
#endif
  }

  std::mutex m_;
  std::array<Block, kSlots> kept_{};
  std::array<Block, kOut> out_{};
  std::size_t held_ = 0;  // bytes kept and not lent
};

}  // namespace

void* TakeLongBlock(std::size_t bytes) { return Kept::Get().Take(bytes); }

void GiveLongBlock(void* p, std::size_t bytes) noexcept {
  if (p != nullptr) Kept::Get().Give(p, bytes);
}

void ReleaseLongBlocks() noexcept { Kept::Get().Release(); }

}  // namespace magnitude::kernels
