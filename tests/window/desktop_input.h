#pragma once
// Pointer input as a person gives it, through the X server's test extension, and where other
// programs' windows lie: for tests that play another program, such as a file manager that
// drags files onto the window. Needs GTK to have opened the display.
#include <optional>
#include <string>

namespace pelk::testing {

struct ScreenPoint {
  int x = 0, y = 0;
};

// The top-left corner of the shown top-level window with this title.
std::optional<ScreenPoint> window_origin(const std::string& title);
void move_pointer(ScreenPoint to);
void set_first_button(bool pressed);

}  // namespace pelk::testing
