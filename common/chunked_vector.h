// A sequence that grows by whole chunks of elements and never moves what it holds: a
// vector of millions of records otherwise copies all of them (and holds two copies at
// once) each time it doubles, which stalls a run for the better part of a second and
// raises its peak memory by half. Indexing is two shifts and a load.
//
// The chunks are cut from blocks that grow with the vector, to several megabytes each: a
// vector of millions of records then asks for a few large blocks (which a program may back
// with huge pages) instead of hundreds of small ones whose every page is faulted in alone.
#pragma once
#include <algorithm>
#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace zindrel {

// Brings fresh memory in on a thread of its own: the system faults in (and clears) its pages
// there, so that the thread that then fills it does not stop for each of them. The contents
// are not touched. Where the system cannot do that, the memory comes in as it is filled.
class MemoryWarmer {
 public:
  MemoryWarmer() = default;
  MemoryWarmer(void* p, std::size_t bytes);
  MemoryWarmer(MemoryWarmer&& other) noexcept = default;
  MemoryWarmer& operator=(MemoryWarmer&& other) noexcept {
    join();
    thread_ = std::move(other.thread_);
    return *this;
  }
  ~MemoryWarmer() { join(); }
  // Waits until the memory has been brought in.
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

template <class T, std::size_t kChunkBits = 12>
class ChunkedVector {
  static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;
  static constexpr std::size_t kMask = kChunk - 1;

 public:
  template <bool Const>
  class Iterator {
    using Owner = std::conditional_t<Const, const ChunkedVector, ChunkedVector>;

   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const T*, T*>;
    using reference = std::conditional_t<Const, const T&, T&>;

    Iterator() = default;
    Iterator(Owner* owner, std::size_t i) : owner_(owner), i_(i) {}
    operator Iterator<true>() const { return {owner_, i_}; }  // NOLINT: as std iterators convert

    reference operator*() const { return (*owner_)[i_]; }
    pointer operator->() const { return &(*owner_)[i_]; }
    reference operator[](difference_type n) const { return (*owner_)[i_ + n]; }
    Iterator& operator++() { ++i_; return *this; }
    Iterator operator++(int) { Iterator t = *this; ++i_; return t; }
    Iterator& operator--() { --i_; return *this; }
    Iterator operator--(int) { Iterator t = *this; --i_; return t; }
    Iterator& operator+=(difference_type n) { i_ += n; return *this; }
    Iterator& operator-=(difference_type n) { i_ -= n; return *this; }
    friend Iterator operator+(Iterator a, difference_type n) { return a += n; }
    friend Iterator operator+(difference_type n, Iterator a) { return a += n; }
    friend Iterator operator-(Iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.i_ <=> b.i_; }
    std::size_t index() const { return i_; }

   private:
    Owner* owner_ = nullptr;
    std::size_t i_ = 0;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;
  using value_type = T;

  ChunkedVector() = default;
  ChunkedVector(ChunkedVector&& other) noexcept
      : chunks_(std::move(other.chunks_)), blocks_(std::move(other.blocks_)),
        carved_(std::exchange(other.carved_, 0)), size_(std::exchange(other.size_, 0)) {
    other.chunks_.clear();
    other.blocks_.clear();
  }
  ChunkedVector& operator=(ChunkedVector&& other) noexcept {
    if (this == &other) return *this;
    clear();
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    blocks_ = std::move(other.blocks_);
    other.blocks_.clear();
    carved_ = std::exchange(other.carved_, 0);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }
  ChunkedVector(const ChunkedVector& other) { *this = other; }
  ChunkedVector& operator=(const ChunkedVector& other) {
    if (this == &other) return *this;
    clear();
    for (const T& v : other) push_back(v);
    return *this;
  }
  ~ChunkedVector() { clear(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return chunk(i)[i & kMask]; }
  const T& operator[](std::size_t i) const { return chunk(i)[i & kMask]; }
  T& at(std::size_t i) {
    if (i >= size_) throw std::out_of_range("ChunkedVector");
    return (*this)[i];
  }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("ChunkedVector");
    return (*this)[i];
  }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if ((size_ & kMask) == 0 && (size_ >> kChunkBits) == chunks_.size()) add_chunk();
    T* slot = chunks_[size_ >> kChunkBits] + (size_ & kMask);
    new (slot) T(std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }
  void push_back(const T& v) { emplace_back(v); }
  void push_back(T&& v) { emplace_back(std::move(v)); }

  // Keeps the first n elements (n no more than size()).
  void truncate(std::size_t n) {
    while (size_ > n) (*this)[--size_].~T();
    const std::size_t used = (size_ + kMask) >> kChunkBits;
    chunks_.resize(used);
    // Blocks that no chunk in use lies in are given back.
    while (!blocks_.empty() && blocks_.back().first >= used) {
      carved_ -= blocks_.back().chunks;
      blocks_.pop_back();
    }
  }
  void clear() { truncate(0); }
  // Gives back the blocks made ahead that hold no element yet (at the end of a run).
  void release_spare() { truncate(size_); }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  struct Free {
    void operator()(T* p) const { ::operator delete(p); }
  };
  struct Block {
    std::unique_ptr<T, Free> memory;
    std::size_t first = 0;  // the index of its first chunk
    std::size_t chunks = 0;
    MemoryWarmer warming;  // goes before the memory does
  };
  // A block holds as many chunks as the vector has so far (it doubles), up to about 8 MB.
  static std::size_t most_chunks_per_block() {
    return std::max<std::size_t>(1, (std::size_t{8} << 20) / (sizeof(T) * kChunk));
  }
  T* chunk(std::size_t i) const { return chunks_[i >> kChunkBits]; }
  void add_block(bool warm) {
    const std::size_t n = std::min(most_chunks_per_block(), std::max<std::size_t>(1, carved_));
    Block block;
    block.memory.reset(static_cast<T*>(::operator new(sizeof(T) * kChunk * n)));
    block.first = carved_;
    block.chunks = n;
    if (warm) block.warming = MemoryWarmer(block.memory.get(), sizeof(T) * kChunk * n);
    blocks_.push_back(std::move(block));
    carved_ += n;
  }
  void add_chunk() {
    const std::size_t index = chunks_.size();
    if (index == carved_) add_block(false);
    // The chunks in use are the first ones of the blocks: the next one is in the last block
    // or, when a block was made ahead, in the one before it.
    std::size_t b = blocks_.size() - 1;
    while (blocks_[b].first > index) --b;
    const Block& block = blocks_[b];
    chunks_.push_back(block.memory.get() + (index - block.first) * kChunk);
    // The vector has come to a block of the largest size: the next one is made now, and its
    // pages are brought in beside the thread that fills this one. (More blocks ahead bring
    // in no more: the system brings fresh pages in only so fast, whichever threads ask.)
    if (index == block.first && b + 1 == blocks_.size() && block.chunks == most_chunks_per_block()) add_block(true);
  }

  std::vector<T*> chunks_;     // the chunks in use, in order
  std::vector<Block> blocks_;  // the memory they are cut from, in order
  std::size_t carved_ = 0;     // the chunks the blocks hold
  std::size_t size_ = 0;
};

}  // namespace zindrel
