// Owning typed list and thin growable array of the kit.
#pragma once
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace kit {

class TGeneralListCustom {
public:
    virtual ~TGeneralListCustom() = default;
    virtual int Count() const = 0;
    virtual void Delete(int i) = 0;
    // From the last item to the first.
    void Clear() {
        for (int i = Count() - 1; i >= 0; --i) Delete(i);
    }
};

// Owns its items: deleting or clearing destroys them.
template <class T>
class TGeneralList : public TGeneralListCustom {
public:
    ~TGeneralList() override { Clear(); }
    int Count() const override { return static_cast<int>(items_.size()); }
    // nullptr when i is out of range.
    T *Item(int i) const {
        return (i >= 0 && i < Count()) ? items_[static_cast<size_t>(i)].get() : nullptr;
    }
    T *Add() {
        items_.push_back(std::make_unique<T>());
        return items_.back().get();
    }
    void Delete(int i) override {
        if (i >= 0 && i < Count()) items_.erase(items_.begin() + i);
    }

private:
    std::vector<std::unique_ptr<T>> items_;
};

// Thin owner of a growable array (byte strings and the like).
template <class T>
class TGeneralArrays {
public:
    TGeneralArrays() { data_.reserve(1); }
    size_t Size() const { return data_.size(); }
    bool Empty() const { return data_.empty(); }
    T *Data() { return data_.data(); }
    const T *Data() const { return data_.data(); }
    T &operator[](size_t i) { return data_[i]; }
    const T &operator[](size_t i) const { return data_[i]; }
    void Clear() { data_.clear(); }
    void Append(const T &v) { data_.push_back(v); }
    void Append(const T *p, size_t n) { data_.insert(data_.end(), p, p + n); }
    void Resize(size_t n) { data_.resize(n); }
    void Erase(size_t pos, size_t n) {
        if (pos >= data_.size()) return;
        n = std::min(n, data_.size() - pos);
        data_.erase(data_.begin() + pos, data_.begin() + pos + n);
    }
    std::vector<T> &Vector() { return data_; }
    const std::vector<T> &Vector() const { return data_; }

private:
    std::vector<T> data_;
};

}  // namespace kit
