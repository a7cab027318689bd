#pragma once
// Writable books: the book data of a written book and its window.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/value.h"
#include "engine/inventory/itemstack.h"

namespace grundel {

// The item metadata field that holds a written book's data (a serialized table with the
// texts `title`, `text` and `owner`).
inline constexpr std::string_view BOOK_DATA_KEY = "book";

struct BookData {
  enum class State { missing, readable, unreadable } state = State::missing;
  engine::Value table;             // the whole table when readable (other keys are kept on save)
  std::string title, text, owner;  // "" where the table lacks a text
};
BookData read_book_data(const engine::ItemStack& book);

// The book window for `user`: the editor for the owner, the reader for anyone else.
std::string book_window(const engine::ItemStack& book, const std::string& user);

}  // namespace grundel
