#pragma once
// Small pieces of SVG text: attributes, text, lines, circles and paths, each
// with its values escaped and its coordinates rounded as chart/markup.hpp
// says. For the charts in chart/ that write SVG by hand.

#include <string>
#include <string_view>

#include "chart/markup.hpp"
#include "chart/plot_geometry.hpp"

namespace chart::svg_writing {

// Characters the charts write, as UTF-8.
inline constexpr std::string_view minus_sign = "\xE2\x88\x92";
inline constexpr std::string_view en_dash = "\xE2\x80\x93";
inline constexpr std::string_view degree_sign = "\xC2\xB0";

// ` name="value"`, the value escaped.
inline std::string attribute(std::string_view name, std::string_view value) {
  std::string out = " ";
  out.append(name).append("=\"").append(escape_markup(value)).append("\"");
  return out;
}

inline std::string at(std::string_view x_name, std::string_view y_name, PlanePoint p) {
  return attribute(x_name, coordinate(p.x)) + attribute(y_name, coordinate(p.y));
}

// A <title> child: the tooltip of its parent.
inline std::string tooltip(std::string_view content) {
  return "<title>" + escape_markup(content) + "</title>";
}

inline void text(std::string& out, PlanePoint where, std::string_view content, std::string_view css_class,
                 std::string_view anchor = "start") {
  out += "<text" + at("x", "y", where) + attribute("class", css_class);
  if (anchor != "start") out += attribute("text-anchor", anchor);
  out += ">" + escape_markup(content) + "</text>\n";
}

inline void line(std::string& out, PlanePoint a, PlanePoint b, std::string_view css_class) {
  out += "<line" + at("x1", "y1", a) + at("x2", "y2", b) + attribute("class", css_class) + "/>\n";
}

// A circle, with a tooltip when `title` is not empty.
inline void circle(std::string& out, PlanePoint centre, double radius, std::string_view css_class,
                   std::string_view title = {}) {
  out +=
      "<circle" + at("cx", "cy", centre) + attribute("r", coordinate(radius)) + attribute("class", css_class);
  out += title.empty() ? "/>\n" : ">" + tooltip(title) + "</circle>\n";
}

inline void rectangle(std::string& out, PlanePoint corner, double width, double height,
                      std::string_view css_class, std::string_view title = {}) {
  out += "<rect" + at("x", "y", corner) + attribute("width", coordinate(width)) +
         attribute("height", coordinate(height)) + attribute("class", css_class);
  out += title.empty() ? "/>\n" : ">" + tooltip(title) + "</rect>\n";
}

// Path data through the points ("M x,y L x,y ...").
inline std::string path_data(const Polyline& points) {
  std::string d;
  for (std::size_t i = 0; i < points.size(); ++i)
    d += (i == 0 ? "M" : " L") + coordinate(points[i].x) + "," + coordinate(points[i].y);
  return d;
}

inline void path(std::string& out, const Polyline& points, std::string_view css_class) {
  out += "<path" + attribute("class", css_class) + attribute("d", path_data(points)) + "/>\n";
}

}  // namespace chart::svg_writing
