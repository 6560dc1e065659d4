// Instance memory. It comes straight from malloc, so a failed allocation simply answers
// null: the C++ runtime's nothrow new throws and catches internally on failure, which
// allocates per-thread memory of its own that a plug-in cannot give back.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

// An array of n default-constructed T, or null. Release with releaseArray.
template <typename T>
T* allocateArray(std::size_t n) noexcept {
  void* block = std::calloc(n, sizeof(T));
  if (block == nullptr) return nullptr;
  T* items = static_cast<T*>(block);
  for (std::size_t i = 0; i < n; ++i) new (items + i) T();
  return items;
}

template <typename T>
void releaseArray(T* items, std::size_t n) noexcept {
  if (items == nullptr) return;
  for (std::size_t i = n; i > 0; --i) items[i - 1].~T();
  std::free(items);
}

// One T built from the arguments, or null. Release with releaseObject.
template <typename T, typename... Args>
T* allocateObject(Args&&... args) noexcept {
  void* block = std::malloc(sizeof(T));
  if (block == nullptr) return nullptr;
  return new (block) T(std::forward<Args>(args)...);
}

template <typename T>
void releaseObject(T* object) noexcept {
  if (object == nullptr) return;
  object->~T();
  std::free(object);
}
