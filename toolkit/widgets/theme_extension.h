// Theme extensions: immutable records that a theme carries keyed by their
// type, at most one of each. Drawing code asks for its record by type:
//   const auto* button = extensions.get<ButtonThemeExtension>();
// A theme change interpolates every record towards the new theme's record
// of the same type (`lerp`); records compare and hash by value so that an
// unchanged theme notifies nobody.
#pragma once

#include <cstddef>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace tk {

class ThemeExtension : public std::enable_shared_from_this<ThemeExtension> {
 public:
  virtual ~ThemeExtension() = default;
  std::type_index type() const { return typeid(*this); }

  // This record when other is none or of another type; else a new record
  // the fraction t of the way towards other.
  virtual std::shared_ptr<const ThemeExtension> lerpExtension(const ThemeExtension* other, double t) const = 0;
  // Same type and every field equal.
  virtual bool equalsExtension(const ThemeExtension& other) const = 0;
  virtual std::size_t hashExtension() const = 0;
};

using ThemeExtensionPtr = std::shared_ptr<const ThemeExtension>;

class ThemeExtensions {
 public:
  ThemeExtensions() = default;
  explicit ThemeExtensions(std::vector<ThemeExtensionPtr> records);

  // Replaces a record of the same type.
  void put(ThemeExtensionPtr record);
  const ThemeExtension* find(std::type_index type) const;
  template <class T>
  const T* get() const {
    return static_cast<const T*>(find(typeid(T)));
  }
  template <class T>
  std::shared_ptr<const T> share() const {
    const ThemeExtension* found = find(typeid(T));
    return found == nullptr ? nullptr : std::static_pointer_cast<const T>(found->shared_from_this());
  }
  std::size_t size() const { return records_.size(); }
  // Sorted by type.
  const std::vector<ThemeExtensionPtr>& records() const { return records_; }
  // In the order they were first put; a replaced record keeps its place.
  const std::vector<ThemeExtensionPtr>& inOrder() const { return ordered_; }

  // Each record of this set interpolated towards other's record of its
  // type; records that other lacks stay, records only other has are taken
  // from other once t reaches 0.5.
  ThemeExtensions lerp(const ThemeExtensions& other, double t) const;

  bool operator==(const ThemeExtensions& other) const;
  std::size_t hash() const;

 private:
  std::size_t index(std::type_index type) const;
  // Sorted by type for lookup and for comparing two sets in one pass.
  std::vector<ThemeExtensionPtr> records_;
  std::vector<ThemeExtensionPtr> ordered_;
};

}  // namespace tk
