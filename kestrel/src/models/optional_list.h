// OptionalList<T>: a model field that holds a list or nothing, one pointer
// wide where std::optional<std::vector<T>> takes four words. Models carry
// many list fields that are mostly absent, and a large message makes
// thousands of models, whose width is most of the memory a message writes
// and reads again. The interface is std::optional's, so fields read and
// assign as optionals do; copies copy the list.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kestrel {

template <class T>
class OptionalList {
 public:
  using List = std::vector<T>;
  using value_type = List;

  OptionalList() noexcept = default;
  OptionalList(std::nullopt_t) noexcept {}
  OptionalList(List list) : list_(std::make_unique<List>(std::move(list))) {}
  OptionalList(std::optional<List> list) {
    if (list) list_ = std::make_unique<List>(std::move(*list));
  }
  OptionalList(const OptionalList& other) : list_(other.list_ ? std::make_unique<List>(*other.list_) : nullptr) {}
  OptionalList(OptionalList&&) noexcept = default;
  ~OptionalList() = default;

  OptionalList& operator=(const OptionalList& other) {
    if (this == &other) return *this;
    if (!other.list_) {
      list_.reset();
    } else if (list_) {
      *list_ = *other.list_;
    } else {
      list_ = std::make_unique<List>(*other.list_);
    }
    return *this;
  }
  OptionalList& operator=(OptionalList&&) noexcept = default;
  OptionalList& operator=(std::nullopt_t) noexcept {
    list_.reset();
    return *this;
  }
  OptionalList& operator=(List list) {
    if (list_) {
      *list_ = std::move(list);
    } else {
      list_ = std::make_unique<List>(std::move(list));
    }
    return *this;
  }
  OptionalList& operator=(std::optional<List> list) {
    if (!list) {
      list_.reset();
      return *this;
    }
    return *this = std::move(*list);
  }

  bool has_value() const noexcept { return list_ != nullptr; }
  explicit operator bool() const noexcept { return list_ != nullptr; }
  List& operator*() & { return *list_; }
  const List& operator*() const& { return *list_; }
  List* operator->() { return list_.get(); }
  const List* operator->() const { return list_.get(); }
  List& value() & {
    if (!list_) throw std::bad_optional_access();
    return *list_;
  }
  const List& value() const& {
    if (!list_) throw std::bad_optional_access();
    return *list_;
  }
  List value_or(List fallback) const { return list_ ? *list_ : std::move(fallback); }
  void reset() noexcept { list_.reset(); }
  template <class... Args>
  List& emplace(Args&&... args) {
    list_ = std::make_unique<List>(std::forward<Args>(args)...);
    return *list_;
  }
  // The list as a std::optional (a copy), for code that keeps one.
  std::optional<List> toOptional() const { return list_ ? std::optional<List>(*list_) : std::nullopt; }

  friend bool operator==(const OptionalList& a, const OptionalList& b) {
    if (!a.list_ || !b.list_) return !a.list_ && !b.list_;
    return *a.list_ == *b.list_;
  }
  friend bool operator==(const OptionalList& a, std::nullopt_t) { return !a.list_; }
  friend bool operator==(const OptionalList& a, const List& b) { return a.list_ && *a.list_ == b; }
  friend bool operator==(const OptionalList& a, const std::optional<List>& b) {
    if (!a.list_ || !b) return !a.list_ && !b;
    return *a.list_ == *b;
  }

 private:
  std::unique_ptr<List> list_;
};

}  // namespace kestrel
