#pragma once
// What a person would see as a broken layout, read from the page as it is drawn: an element or a
// text that runs out of its card (or out of the header, a note or the window), a word broken
// inside across two lines, and a label that should stay on one line but wraps.
//
//   EXPECT_EQ(qv::test::layout_faults(page), nlohmann::ordered_json::array());
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/page/page_driver.h"

namespace qv::test {

// One line per fault, naming the element and its text; empty when the layout holds.
nlohmann::ordered_json layout_faults(PageDriver& page);

// The most lines the text of any element the selector finds takes (0 when it finds none).
int text_lines(PageDriver& page, const std::string& selector);

// The sizes the page is looked at: the window's first size and its smallest.
struct WindowSize {
  int width;
  int height;
  const char* name;
};
inline constexpr WindowSize kWindowSizes[] = {{1280, 800, "1280x800"}, {900, 600, "900x600"}};

// Resizes the window, waits until the page has its new width and scrolls it back to the top.
void resize_window(AppUnderTest& app, PageDriver& page, const WindowSize& size);

}  // namespace qv::test
