#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace trackplay::platform {

struct Point {
  double x = 0;
  double y = 0;
};

struct Rect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  bool empty() const { return right <= left || bottom <= top; }
  bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  Point center() const { return {(left + right) / 2, (top + bottom) / 2}; }
  Rect united(const Rect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
  }
};

// A 2D affine transform mapping (x, y) to (a x + c y + tx, b x + d y + ty). Screen axes: y grows downwards,
// so a positive rotation turns clockwise on screen.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  // Scale first, then rotate (degrees), then move: how a clip's own properties place it in its parent.
  static Matrix compose(double x, double y, double scaleX, double scaleY, double rotationDegrees) {
    const double r = rotationDegrees * std::numbers::pi / 180.0;
    const double cs = std::cos(r), sn = std::sin(r);
    return {cs * scaleX, sn * scaleX, -sn * scaleY, cs * scaleY, x, y};
  }
  static Matrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Matrix scaling(double s) { return {s, 0, 0, s, 0, 0}; }

  // The transform that applies `inner` first and then this one.
  Matrix operator*(const Matrix& inner) const {
    return {a * inner.a + c * inner.b, b * inner.a + d * inner.b,        a * inner.c + c * inner.d,
            b * inner.c + d * inner.d, a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
  }
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  double determinant() const { return a * d - b * c; }
  // A clip scaled to zero has no inverse; callers treat such clips as not hit.
  bool invertible() const { return std::abs(determinant()) > 1e-12; }
  Matrix inverted() const {
    const double det = determinant();
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }
  // The largest stretch the transform gives a unit length: the scale at which art must be rasterised.
  double maxScale() const { return std::max(std::hypot(a, b), std::hypot(c, d)); }
  Rect map(const Rect& r) const {
    const Point corners[] = {apply({r.left, r.top}), apply({r.right, r.top}), apply({r.left, r.bottom}),
                             apply({r.right, r.bottom})};
    Rect out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Point& p : corners) {
      out.left = std::min(out.left, p.x);
      out.top = std::min(out.top, p.y);
      out.right = std::max(out.right, p.x);
      out.bottom = std::max(out.bottom, p.y);
    }
    return out;
  }
};

}  // namespace trackplay::platform
