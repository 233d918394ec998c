// The backends' store of prepared statements: values by key, at most a fixed
// number of them, the least recently used one leaving first. Values keep
// their place in memory while they are kept.
#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace vxData {

template <class TKey, class TValue>
class TRecentlyUsed {
 public:
  explicit TRecentlyUsed(size_t Capacity) : FCapacity(Capacity) {}

  // The value kept for Key, now the most recently used; nullptr when none is.
  TValue* Find(const TKey& Key) {
    const auto found = FByKey.find(Key);
    if (found == FByKey.end()) return nullptr;
    FOrder.splice(FOrder.begin(), FOrder, found->second);
    return &found->second->second;
  }

  // Keeps Value for Key (which holds none yet) as the most recently used,
  // the least recently used one leaving when Capacity are kept.
  TValue& Add(TKey Key, TValue Value) {
    MakeRoom();
    FOrder.emplace_front(std::move(Key), std::move(Value));
    FByKey.emplace(FOrder.front().first, FOrder.begin());
    return FOrder.front().second;
  }

  // Removes the least recently used value when Capacity are kept, so the
  // next Add removes none; the value removed.
  std::optional<TValue> MakeRoom() {
    std::optional<TValue> left;
    if (FOrder.size() < FCapacity || FOrder.empty()) return left;
    FByKey.erase(FOrder.back().first);
    left.emplace(std::move(FOrder.back().second));
    FOrder.pop_back();
    return left;
  }

  void Erase(const TKey& Key) {
    const auto found = FByKey.find(Key);
    if (found == FByKey.end()) return;
    FOrder.erase(found->second);
    FByKey.erase(found);
  }

  void Clear() {
    FByKey.clear();
    FOrder.clear();
  }

  size_t Size() const { return FOrder.size(); }

 private:
  using TOrder = std::list<std::pair<TKey, TValue>>;
  size_t FCapacity;
  TOrder FOrder;  // the most recently used first
  std::unordered_map<TKey, typename TOrder::iterator> FByKey;
};

}  // namespace vxData
