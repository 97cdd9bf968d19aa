// The region flags: small SVG drawings on a 30 by 20 canvas, by normalised region code.

#include "console/util_data.hpp"

namespace ui::console::util::detail {

// clang-format off
constinit const std::array<FlagDrawing, 24> flag_drawings = {{
    {"US",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#FFFFFF\"/>"
        "<rect width=\"30\" height=\"1.538\" fill=\"#B22234\"/>"
        "<rect y=\"3.077\" width=\"30\" height=\"1.538\" fill=\"#B22234\"/>"
        "<rect y=\"6.154\" width=\"30\" height=\"1.538\" fill=\"#B22234\"/>"
        "<rect y=\"9.231\" width=\"30\" height=\"1.538\" fill=\"#B22234\"/>"
        "<rect y=\"12.308\" width=\"30\" height=\"1.538\" fill=\"#B22234\"/>"
        "<rect y=\"15.385\" width=\"30\" height=\"1.538\" fill=\"#B22234\"/>"
        "<rect y=\"18.462\" width=\"30\" height=\"1.538\" fill=\"#B22234\"/>"
        "<rect width=\"12\" height=\"10.77\" fill=\"#3C3B6E\"/>"
        "<circle cx=\"2\" cy=\"1.6\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"4.4\" cy=\"1.6\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"6.8\" cy=\"1.6\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"9.2\" cy=\"1.6\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"3.2\" cy=\"3.3\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"5.6\" cy=\"3.3\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"8\" cy=\"3.3\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"10.4\" cy=\"3.3\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"2\" cy=\"5\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"4.4\" cy=\"5\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"6.8\" cy=\"5\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"9.2\" cy=\"5\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"3.2\" cy=\"6.7\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"5.6\" cy=\"6.7\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"8\" cy=\"6.7\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"10.4\" cy=\"6.7\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"2\" cy=\"8.4\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"4.4\" cy=\"8.4\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"6.8\" cy=\"8.4\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "<circle cx=\"9.2\" cy=\"8.4\" r=\"0.5\" fill=\"#FFFFFF\"/>"
        "</svg>"},
    {"EU",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#003399\"/>"
        "<circle cx=\"15\" cy=\"4\" r=\"0.95\" fill=\"#FFCC00\"/>"
        "<circle cx=\"18\" cy=\"4.8\" r=\"0.95\" fill=\"#FFCC00\"/>"
        "<circle cx=\"20.2\" cy=\"7\" r=\"0.95\" fill=\"#FFCC00\"/>"
        "<circle cx=\"21\" cy=\"10\" r=\"0.95\" fill=\"#FFCC00\"/>"
        "<circle cx=\"20.2\" cy=\"13\" r=\"0.95\" fill=\"#FFCC00\"/>"
        "<circle cx=\"18\" cy=\"15.2\" r=\"0.95\" fill=\"#FFCC00\"/>"
        "<circle cx=\"15\" cy=\"16\" r=\"0.95\" fill=\"#FFCC00\"/>"
        "<circle cx=\"12\" cy=\"15.2\" r=\"0.95\" fill=\"#FFCC00\"/>"
        "<circle cx=\"9.8\" cy=\"13\" r=\"0.95\" fill=\"#FFCC00\"/>"
        "<circle cx=\"9\" cy=\"10\" r=\"0.95\" fill=\"#FFCC00\"/>"
        "<circle cx=\"9.8\" cy=\"7\" r=\"0.95\" fill=\"#FFCC00\"/>"
        "<circle cx=\"12\" cy=\"4.8\" r=\"0.95\" fill=\"#FFCC00\"/>"
        "</svg>"},
    {"GB",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#012169\"/>"
        "<path d=\"M0 0L30 20M30 0L0 20\" stroke=\"#FFFFFF\" stroke-width=\"4\"/>"
        "<path d=\"M0 0L30 20M30 0L0 20\" stroke=\"#C8102E\" stroke-width=\"2\"/>"
        "<rect x=\"12\" width=\"6\" height=\"20\" fill=\"#FFFFFF\"/>"
        "<rect y=\"7\" width=\"30\" height=\"6\" fill=\"#FFFFFF\"/>"
        "<rect x=\"13\" width=\"4\" height=\"20\" fill=\"#C8102E\"/>"
        "<rect y=\"8\" width=\"30\" height=\"4\" fill=\"#C8102E\"/>"
        "</svg>"},
    {"FR",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#0055A4\"/>"
        "<rect x=\"10\" width=\"10\" height=\"20\" fill=\"#FFFFFF\"/>"
        "<rect x=\"20\" width=\"10\" height=\"20\" fill=\"#EF4135\"/>"
        "</svg>"},
    {"DE",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#000000\"/>"
        "<rect y=\"6.667\" width=\"30\" height=\"6.667\" fill=\"#DD0000\"/>"
        "<rect y=\"13.333\" width=\"30\" height=\"6.667\" fill=\"#FFCE00\"/>"
        "</svg>"},
    {"NL",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#AE1C28\"/>"
        "<rect y=\"6.667\" width=\"30\" height=\"6.667\" fill=\"#FFFFFF\"/>"
        "<rect y=\"13.333\" width=\"30\" height=\"6.667\" fill=\"#21468B\"/>"
        "</svg>"},
    {"BE",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#000000\"/>"
        "<rect x=\"10\" width=\"10\" height=\"20\" fill=\"#FAE042\"/>"
        "<rect x=\"20\" width=\"10\" height=\"20\" fill=\"#ED2939\"/>"
        "</svg>"},
    {"IT",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#009246\"/>"
        "<rect x=\"10\" width=\"10\" height=\"20\" fill=\"#FFFFFF\"/>"
        "<rect x=\"20\" width=\"10\" height=\"20\" fill=\"#CE2B37\"/>"
        "</svg>"},
    {"ES",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#AA151B\"/>"
        "<rect y=\"5\" width=\"30\" height=\"10\" fill=\"#F1BF00\"/>"
        "</svg>"},
    {"IE",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#169B62\"/>"
        "<rect x=\"10\" width=\"10\" height=\"20\" fill=\"#FFFFFF\"/>"
        "<rect x=\"20\" width=\"10\" height=\"20\" fill=\"#FF883E\"/>"
        "</svg>"},
    {"AT",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#ED2939\"/>"
        "<rect y=\"6.667\" width=\"30\" height=\"6.666\" fill=\"#FFFFFF\"/>"
        "</svg>"},
    {"PT",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#DA291C\"/>"
        "<rect width=\"12\" height=\"20\" fill=\"#046A38\"/>"
        "<circle cx=\"12\" cy=\"10\" r=\"3.2\" fill=\"#FFE400\" stroke=\"#FFFFFF\" stroke-width=\"0.5\"/>"
        "</svg>"},
    {"PL",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#FFFFFF\"/>"
        "<rect y=\"10\" width=\"30\" height=\"10\" fill=\"#DC143C\"/>"
        "</svg>"},
    {"CZ",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#FFFFFF\"/>"
        "<rect y=\"10\" width=\"30\" height=\"10\" fill=\"#D7141A\"/>"
        "<polygon points=\"0,0 15,10 0,20\" fill=\"#11457E\"/>"
        "</svg>"},
    {"HU",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#CD2A3E\"/>"
        "<rect y=\"6.667\" width=\"30\" height=\"6.667\" fill=\"#FFFFFF\"/>"
        "<rect y=\"13.333\" width=\"30\" height=\"6.667\" fill=\"#436F4D\"/>"
        "</svg>"},
    {"RO",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#002B7F\"/>"
        "<rect x=\"10\" width=\"10\" height=\"20\" fill=\"#FCD116\"/>"
        "<rect x=\"20\" width=\"10\" height=\"20\" fill=\"#CE1126\"/>"
        "</svg>"},
    {"LU",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#ED2939\"/>"
        "<rect y=\"6.667\" width=\"30\" height=\"6.667\" fill=\"#FFFFFF\"/>"
        "<rect y=\"13.333\" width=\"30\" height=\"6.667\" fill=\"#00A1DE\"/>"
        "</svg>"},
    {"SE",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#006AA7\"/>"
        "<rect x=\"9\" width=\"4\" height=\"20\" fill=\"#FECC00\"/>"
        "<rect y=\"8\" width=\"30\" height=\"4\" fill=\"#FECC00\"/>"
        "</svg>"},
    {"DK",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#C8102E\"/>"
        "<rect x=\"9\" width=\"4\" height=\"20\" fill=\"#FFFFFF\"/>"
        "<rect y=\"8\" width=\"30\" height=\"4\" fill=\"#FFFFFF\"/>"
        "</svg>"},
    {"FI",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#FFFFFF\"/>"
        "<rect x=\"9\" width=\"4\" height=\"20\" fill=\"#003580\"/>"
        "<rect y=\"8\" width=\"30\" height=\"4\" fill=\"#003580\"/>"
        "</svg>"},
    {"NO",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#EF2B2D\"/>"
        "<rect x=\"8\" width=\"6\" height=\"20\" fill=\"#FFFFFF\"/>"
        "<rect y=\"7\" width=\"30\" height=\"6\" fill=\"#FFFFFF\"/>"
        "<rect x=\"9.5\" width=\"3\" height=\"20\" fill=\"#002868\"/>"
        "<rect y=\"8.5\" width=\"30\" height=\"3\" fill=\"#002868\"/>"
        "</svg>"},
    {"IS",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#02529C\"/>"
        "<rect x=\"8\" width=\"6\" height=\"20\" fill=\"#FFFFFF\"/>"
        "<rect y=\"7\" width=\"30\" height=\"6\" fill=\"#FFFFFF\"/>"
        "<rect x=\"9.5\" width=\"3\" height=\"20\" fill=\"#DC1E35\"/>"
        "<rect y=\"8.5\" width=\"30\" height=\"3\" fill=\"#DC1E35\"/>"
        "</svg>"},
    {"CH",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#D52B1E\"/>"
        "<rect x=\"13\" y=\"4.5\" width=\"4\" height=\"11\" fill=\"#FFFFFF\"/>"
        "<rect x=\"9.5\" y=\"8\" width=\"11\" height=\"4\" fill=\"#FFFFFF\"/>"
        "</svg>"},
    {"CN",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#DE2910\"/>"
        "<polygon points=\"5,2.2 5.629,4.135 7.663,4.135 6.017,5.33 6.646,7.265 5,6.07 3.354,7.265 3.983,5.33 2.337,4.135 4.371,4.135\" fill=\"#FFDE00\"/>"
        "<polygon points=\"9.6,1.05 9.813,1.706 10.504,1.706 9.945,2.112 10.158,2.769 9.6,2.363 9.042,2.769 9.255,2.112 8.696,1.706 9.387,1.706\" fill=\"#FFDE00\"/>"
        "<polygon points=\"11.4,3.05 11.613,3.706 12.304,3.706 11.745,4.112 11.958,4.769 11.4,4.363 10.842,4.769 11.055,4.112 10.496,3.706 11.187,3.706\" fill=\"#FFDE00\"/>"
        "<polygon points=\"11.4,5.65 11.613,6.306 12.304,6.306 11.745,6.712 11.958,7.369 11.4,6.963 10.842,7.369 11.055,6.712 10.496,6.306 11.187,6.306\" fill=\"#FFDE00\"/>"
        "<polygon points=\"9.6,7.65 9.813,8.306 10.504,8.306 9.945,8.712 10.158,9.369 9.6,8.963 9.042,9.369 9.255,8.712 8.696,8.306 9.387,8.306\" fill=\"#FFDE00\"/>"
        "</svg>"},
}};

// A neutral globe, for a code without a drawing and for no code at all.
constinit const std::string_view placeholder_flag_drawing =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\" preserveAspectRatio=\"none\">"
        "<rect width=\"30\" height=\"20\" fill=\"#1B2430\"/>"
        "<g fill=\"none\" stroke=\"#7C8B9C\">"
        "<circle cx=\"15\" cy=\"10\" r=\"7\" stroke-width=\"1\"/>"
        "<ellipse cx=\"15\" cy=\"10\" rx=\"3\" ry=\"7\" stroke-width=\"0.8\"/>"
        "<line x1=\"8\" y1=\"10\" x2=\"22\" y2=\"10\" stroke-width=\"0.8\"/>"
        "<line x1=\"9.5\" y1=\"5.5\" x2=\"20.5\" y2=\"5.5\" stroke-width=\"0.6\"/>"
        "<line x1=\"9.5\" y1=\"14.5\" x2=\"20.5\" y2=\"14.5\" stroke-width=\"0.6\"/>"
        "</g>"
        "</svg>";
// clang-format on

} // namespace ui::console::util::detail
