/*
 * Draws the fixed parts of the sign-in screen as nodes: the brand block, the side panel that
 * presents the service, the error alert and the eye icon of the password field. Outline icons
 * share one helper, `icon`, which sets the view box, stroke width, no fill and stroke in
 * `currentColor`. `check_mark` and `password_eye_icon` then add their own paths to it. The side
 * panel is built from texts passed in by the caller. It combines a claim heading, three numbered
 * stages built by `stage` and a list of points built by `point`. The whole panel is hidden from
 * assistive technology. None of these functions read or write any signal.
 */
#include "console/auth_login_parts.hpp"

#include <string>

namespace ui::console::auth {

using framework::Node;
namespace html = framework::html;
namespace svg = framework::svg;

namespace {

// Each icon is drawn in `currentColor`, so it follows the text colour of the element around it.
framework::Element icon(std::string_view view_box, std::string_view stroke_width) {
  auto element = svg::svg();
  element.attr("viewBox", view_box)
      .attr("fill", "none")
      .attr("stroke", "currentColor")
      .attr("stroke-width", stroke_width);
  return element;
}

Node check_mark() {
  return icon("0 0 24 24", "2.4")
      .child(svg::path()
                 .attr("d", "M20 6L9 17l-5-5")
                 .attr("stroke-linecap", "round")
                 .attr("stroke-linejoin", "round"));
}

// The description is a node rather than text, so a stage can mix texts with a literal sample, as
// the first stage does.
Node stage(std::string_view number, std::string_view title, const Node& description) {
  return html::div()
      .cls("auth-stage")
      .child(html::div().cls("n").text(std::string(number)),
             html::div().child(html::div().cls("st").text(std::string(title)),
                               html::div().cls("sd").child(description)));
}

Node point(std::string_view text) {
  return html::li().child(check_mark(), Node(text));
}

} // namespace

Node auth_brand() {
  // Each bar has a fixed width, height and corner radius. Only its position varies: the mark uses
  // two bars, at (7.7, 6.6) and (16, 10.6).
  auto bar = [](std::string_view x, std::string_view y) {
    return svg::rect()
        .attr("x", x)
        .attr("y", y)
        .attr("width", "2.2")
        .attr("height", "9")
        .attr("rx", "1.1")
        .attr("fill", "#06231a");
  };
  auto mark = svg::svg()
                  .cls("auth-brand-mark")
                  .attr("viewBox", "0 0 26 26")
                  .attr("fill", "none")
                  .child(svg::rect()
                             .attr("x", "1")
                             .attr("y", "1")
                             .attr("width", "24")
                             .attr("height", "24")
                             .attr("rx", "5")
                             .attr("fill", "#45E0A6"),
                         svg::path()
                             .attr("d", "M4 9.5 H8.8 V14 H17 V17.3 H22")
                             .attr("stroke", "#06231a")
                             .attr("stroke-width", "1.6")
                             .attr("stroke-linecap", "round")
                             .attr("stroke-linejoin", "round")
                             .attr("opacity", ".55"),
                         bar("7.7", "6.6"), bar("16", "10.6"));
  // The name and the badge are fixed strings, not localised texts.
  return html::div()
      .cls("auth-brand")
      .child(mark, Node("Trelm"), html::span().cls("env").text("EU"));
}

// The whole panel is marked `aria-hidden`, so screen readers skip it.
Node auth_side_panel(const i18n::ConsoleTexts& texts) {
  auto claim = html::h2()
                   .cls("auth-claim")
                   .child(Node(texts.claim), html::em().text(std::string(texts.claim_emphasis)));
  auto trace =
      html::div()
          .cls("auth-trace")
          .child(html::div().cls("th").child(html::span().cls("dotg"), Node(texts.trace_title)),
                 stage("01", texts.stage_pseudonymize,
                       framework::fragment(Node(texts.stage_pseudonymize_detail), Node("«EMAIL_1»"),
                                           Node(texts.stage_pseudonymize_after_token))),
                 stage("02", texts.stage_route, Node(texts.stage_route_detail)),
                 stage("03", texts.stage_restore, Node(texts.stage_restore_detail)));
  // Four points, each drawn with a check mark in front.
  auto points = html::ul()
                    .cls("auth-points")
                    .child(point(texts.point_drop_in), point(texts.point_pseudonymization),
                           point(texts.point_gdpr), point(texts.point_audit));
  return html::div().cls("auth-visual").attr("aria-hidden", "true").child(claim, trace, points);
}

Node error_notice(const std::optional<std::string>& error) {
  // An empty node is returned when there is no error, so the caller can always place the notice.
  if (!error)
    return Node();
  return html::div().cls("auth-error").attr("role", "alert").text(*error);
}

Node password_eye_icon(bool crossed_out) {
  auto eye = icon("0 0 24 24", "1.8");
  // The crossed-out variant is used while the password is visible; its path includes a diagonal
  // slash. The open variant draws an eye outline with a circle for the pupil.
  if (crossed_out) {
    eye.child(svg::path()
                  .attr("d", "M3 3l18 18M10.5 5.2A9.8 9.8 0 0121 12a15.3 15.3 0 01-3.1 "
                             "3.7M6.6 6.6A15 15 0 003 12s3.5 6.5 9 6.5a8.6 8.6 0 003.4-.7")
                  .attr("stroke-linecap", "round")
                  .attr("stroke-linejoin", "round"));
  } else {
    eye.child(svg::path()
                  .attr("d", "M3 12s3.5-6.5 9-6.5S21 12 21 12s-3.5 6.5-9 6.5S3 12 3 12z")
                  .attr("stroke-linejoin", "round"),
              svg::circle().attr("cx", "12").attr("cy", "12").attr("r", "2.6"));
  }
  return eye;
}

} // namespace ui::console::auth
