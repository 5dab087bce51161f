#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace tallyhour {

// A list of records that copies in constant time. The records live in chunks of about `ChunkSize`;
// copies share the chunks, and a change clones only the chunk it touches (and the small chunk
// index) while another copy still holds them. So the owner of the workspace can hand an immutable
// snapshot to the save thread after every change without copying 100,000 entries, and a change
// made while that snapshot is being written costs one chunk, not the whole list.
//
// Thread safety: one list value is not safe to use from two threads at once (like any value), but
// different copies may be read and changed on different threads: a change never writes into
// storage another copy can see.
//
// Reading works like a vector (`size`, `[]`, `front`, range-for); iterators are read-only, so
// every change goes through the named operations below and cannot bypass the sharing rules.
template <class T, std::size_t ChunkSize = 256> class CowList {
  static_assert(ChunkSize >= 4);
  using Chunk = std::vector<T>;
  // A chunk grows up to twice the target before it is split in two.
  static constexpr std::size_t maxChunk = ChunkSize * 2;

  struct Body {
    std::vector<std::shared_ptr<Chunk>> chunks; // never holds an empty chunk
    std::vector<std::size_t> ends;              // ends[k]: number of records in chunks[0..k]
  };

public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const T&;
  using const_reference = const T&;

  class const_iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;

    reference operator*() const { return (*body_->chunks[chunk_])[position_ - chunkStart()]; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }

    const_iterator& operator++()
    {
      ++position_;
      if (position_ == body_->ends[chunk_] && chunk_ + 1 < body_->chunks.size())
        ++chunk_;
      return *this;
    }
    const_iterator operator++(int)
    {
      auto copy = *this;
      ++*this;
      return copy;
    }
    const_iterator& operator--()
    {
      if (position_ == chunkStart() && chunk_ > 0)
        --chunk_;
      --position_;
      return *this;
    }
    const_iterator operator--(int)
    {
      auto copy = *this;
      --*this;
      return copy;
    }
    const_iterator& operator+=(difference_type n)
    {
      position_ = static_cast<size_type>(static_cast<difference_type>(position_) + n);
      locate();
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b)
    {
      return static_cast<difference_type>(a.position_) - static_cast<difference_type>(b.position_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b)
    {
      return a.position_ == b.position_;
    }
    friend std::strong_ordering operator<=>(const const_iterator& a, const const_iterator& b)
    {
      return a.position_ <=> b.position_;
    }

    // Position in the list, for the changing operations that take an index.
    size_type index() const { return position_; }

  private:
    friend class CowList;
    const_iterator(const Body* body, size_type position) : body_(body), position_(position) { locate(); }

    size_type chunkStart() const { return chunk_ == 0 ? 0 : body_->ends[chunk_ - 1]; }
    void locate()
    {
      if (!body_ || body_->chunks.empty()) {
        chunk_ = 0;
        return;
      }
      const auto found = std::upper_bound(body_->ends.begin(), body_->ends.end(), position_);
      chunk_ = std::min(static_cast<size_type>(found - body_->ends.begin()), body_->chunks.size() - 1);
    }

    const Body* body_ = nullptr;
    size_type position_ = 0;
    size_type chunk_ = 0;
  };
  using iterator = const_iterator;

  CowList() = default;
  CowList(std::initializer_list<T> items) : CowList(std::vector<T>(items)) {}
  explicit CowList(std::vector<T> items) { assign(std::move(items)); }

  // ---- reading

  size_type size() const { return body_ && !body_->ends.empty() ? body_->ends.back() : 0; }
  bool empty() const { return size() == 0; }

  const T& operator[](size_type index) const
  {
    assert(index < size() && "CowList index out of range");
    const size_type k = chunkOf(index);
    return (*body_->chunks[k])[index - start(k)];
  }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size() - 1]; }

  const_iterator begin() const { return const_iterator(body_.get(), 0); }
  const_iterator end() const { return const_iterator(body_.get(), size()); }

  std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

  // The chunks themselves, immutable, for caches that remember work per chunk: a chunk that is still
  // the same object still holds the same records.
  size_type chunkCount() const { return body_ ? body_->chunks.size() : 0; }
  std::shared_ptr<const std::vector<T>> chunk(size_type k) const { return body_->chunks[k]; }

  friend bool operator==(const CowList& a, const CowList& b)
  {
    if (a.body_ == b.body_)
      return true;
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

  // ---- changing

  // The record at `index`, ready to be changed in place.
  T& mutableAt(size_type index)
  {
    assert(index < size() && "CowList index out of range");
    const size_type k = chunkOf(index);
    return ownChunk(k)[index - start(k)];
  }

  void push_back(T value)
  {
    Body& body = ownBody();
    if (body.chunks.empty() || body.chunks.back()->size() >= ChunkSize) {
      auto fresh = std::make_shared<Chunk>();
      fresh->reserve(ChunkSize);
      body.chunks.push_back(std::move(fresh));
      body.ends.push_back(size());
    }
    ownChunk(body.chunks.size() - 1).push_back(std::move(value));
    ++body.ends.back();
  }

  void pop_back()
  {
    assert(!empty() && "CowList is empty");
    erase(size() - 1);
  }

  void insert(size_type index, T value)
  {
    assert(index <= size() && "CowList index out of range");
    if (index == size()) {
      push_back(std::move(value));
      return;
    }
    const size_type k = chunkOf(index);
    Chunk& target = ownChunk(k);
    target.insert(target.begin() + static_cast<difference_type>(index - start(k)), std::move(value));
    Body& body = *body_;
    for (size_type i = k; i < body.ends.size(); ++i)
      ++body.ends[i];
    if (target.size() > maxChunk)
      split(k);
  }

  void erase(size_type index)
  {
    assert(index < size() && "CowList index out of range");
    const size_type k = chunkOf(index);
    Chunk& target = ownChunk(k);
    target.erase(target.begin() + static_cast<difference_type>(index - start(k)));
    Body& body = *body_;
    for (size_type i = k; i < body.ends.size(); ++i)
      --body.ends[i];
    if (target.empty())
      dropChunk(k);
  }

  // Removes the records `pred` accepts; only chunks that lose a record are cloned. Returns how many
  // were removed.
  template <class Pred> size_type eraseIf(Pred pred)
  {
    if (empty())
      return 0;
    size_type removed = 0;
    for (size_type k = 0; k < body_->chunks.size(); ++k) {
      const Chunk& view = *body_->chunks[k];
      if (std::none_of(view.begin(), view.end(), [&](const T& item) { return pred(item); }))
        continue;
      removed += std::erase_if(ownChunk(k), [&](const T& item) { return pred(item); });
    }
    if (removed > 0)
      rebuildIndex();
    return removed;
  }

  // Calls `apply` with a changeable record for every record `pred` accepts; only the chunks holding
  // such records are cloned. Returns how many records were passed to `apply`.
  template <class Pred, class Apply> size_type updateIf(Pred pred, Apply apply)
  {
    size_type updated = 0;
    for (size_type k = 0; k < chunkCount(); ++k) {
      const size_type count = body_->chunks[k]->size();
      for (size_type i = 0; i < count; ++i) {
        if (!pred(std::as_const(*body_->chunks[k])[i]))
          continue;
        apply(ownChunk(k)[i]);
        ++updated;
      }
    }
    return updated;
  }

  void clear() { body_.reset(); }

  void assign(std::vector<T> items)
  {
    body_.reset();
    if (items.empty())
      return;
    auto body = std::make_shared<Body>();
    for (size_type first = 0; first < items.size(); first += ChunkSize) {
      const size_type last = std::min(items.size(), first + ChunkSize);
      auto chunk = std::make_shared<Chunk>(
          std::make_move_iterator(items.begin() + static_cast<difference_type>(first)),
          std::make_move_iterator(items.begin() + static_cast<difference_type>(last)));
      body->chunks.push_back(std::move(chunk));
      body->ends.push_back(last);
    }
    body_ = std::move(body);
  }

private:
  // Whether this copy is the only holder of `pointer`. `use_count` is a relaxed read; the fence
  // orders our writes after everything the last other holder did before it let go, which may have
  // happened on another thread.
  template <class U> static bool sole(const std::shared_ptr<U>& pointer)
  {
    if (pointer.use_count() != 1)
      return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
  }

  size_type start(size_type k) const { return k == 0 ? 0 : body_->ends[k - 1]; }
  size_type chunkOf(size_type index) const
  {
    const auto found = std::upper_bound(body_->ends.begin(), body_->ends.end(), index);
    return static_cast<size_type>(found - body_->ends.begin());
  }

  Body& ownBody()
  {
    if (!body_)
      body_ = std::make_shared<Body>();
    else if (!sole(body_))
      body_ = std::make_shared<Body>(*body_);
    return *body_;
  }

  Chunk& ownChunk(size_type k)
  {
    Body& body = ownBody();
    auto& chunk = body.chunks[k];
    if (!sole(chunk)) {
      auto copy = std::make_shared<Chunk>();
      copy->reserve(std::max(chunk->size() + 1, ChunkSize));
      copy->insert(copy->end(), chunk->begin(), chunk->end());
      chunk = std::move(copy);
    }
    return *chunk;
  }

  void split(size_type k)
  {
    Body& body = *body_;
    Chunk& full = *body.chunks[k];
    const size_type half = full.size() / 2;
    auto tail =
        std::make_shared<Chunk>(std::make_move_iterator(full.begin() + static_cast<difference_type>(half)),
                                std::make_move_iterator(full.end()));
    full.erase(full.begin() + static_cast<difference_type>(half), full.end());
    body.chunks.insert(body.chunks.begin() + static_cast<difference_type>(k + 1), std::move(tail));
    body.ends.insert(body.ends.begin() + static_cast<difference_type>(k), start(k) + half);
  }

  void dropChunk(size_type k)
  {
    Body& body = *body_;
    body.chunks.erase(body.chunks.begin() + static_cast<difference_type>(k));
    body.ends.erase(body.ends.begin() + static_cast<difference_type>(k));
    if (body.chunks.empty())
      body_.reset();
  }

  // After removals anywhere: drops empty chunks, and when removals left many small chunks behind,
  // packs the records into full chunks again so lookups stay short.
  void rebuildIndex()
  {
    Body& body = *body_;
    std::erase_if(body.chunks, [](const std::shared_ptr<Chunk>& chunk) { return chunk->empty(); });
    size_type total = 0;
    body.ends.clear();
    for (const auto& chunk : body.chunks)
      body.ends.push_back(total += chunk->size());
    if (total == 0) {
      body_.reset();
      return;
    }
    if (body.chunks.size() > 2 * (total / ChunkSize) + 2)
      assign(toVector());
  }

  std::shared_ptr<Body> body_;
};

} // namespace tallyhour
