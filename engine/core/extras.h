#pragma once
// A small typed map for fields only the game knows: def.extras.set("signal", rec),
// def.extras.get<SignalRecord>("signal") (nullptr if absent or of another type).
#include <any>
#include <map>
#include <string>
#include <string_view>

namespace engine {

class Extras {
 public:
  template <class T>
  void set(std::string key, T value) {
    items_[std::move(key)] = std::move(value);
  }
  template <class T>
  const T* get(std::string_view key) const {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  template <class T>
  T* get_mut(std::string_view key) {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  bool has(std::string_view key) const { return items_.find(key) != items_.end(); }
  void erase(std::string_view key) {
    auto it = items_.find(key);
    if (it != items_.end()) items_.erase(it);
  }

 private:
  std::map<std::string, std::any, std::less<>> items_;
};

}  // namespace engine
