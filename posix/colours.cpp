// The console's colours, as the terminal shows them.
//
// A Windows console keeps a current attribute that colours what is written
// after it and fills the screen on "cls". A terminal does the same with its
// current SGR rendition, so the attribute becomes SGR sequences.
#include "internal.h"

namespace {

// The attribute set on the console, or -1 while none is.
int attribute_in_force = -1;

} // namespace

std::string attribute_sgr(uint16_t attribute)
{
    // Console colour bits are blue 1, green 2, red 4; ANSI's are red 1, green
    // 2, blue 4. Intensity picks the bright range.
    auto ansi = [](unsigned c) { return (c & 2) | ((c & 1) << 2) | ((c & 4) >> 2); };
    unsigned fg = attribute & 0xF, bg = (attribute >> 4) & 0xF;
    std::string sgr = "\x1b[0;";
    if (attribute & 0x4000)
        sgr += "7;";
    if (attribute & 0x8000)
        sgr += "4;";
    sgr += std::to_string((fg & 8 ? 90 : 30) + ansi(fg)) + ";";
    sgr += std::to_string((bg & 8 ? 100 : 40) + ansi(bg)) + "m";
    return sgr;
}

void set_console_attribute(uint16_t attribute)
{
    attribute_in_force = attribute;
}

std::string console_sgr()
{
    return attribute_in_force < 0 ? "\x1b[0m"
                                  : attribute_sgr(static_cast<uint16_t>(attribute_in_force));
}

bool console_coloured()
{
    return attribute_in_force >= 0;
}
