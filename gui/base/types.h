/*
 * Plain integer geometry: a point, a size and a rectangle, compared by value. The rectangle
 * operations change nothing in place and return a new one.
 */
#pragma once
#include <algorithm>

struct TPoint {
  int X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int cx = 0, cy = 0;
  bool operator==(const TSize&) const = default;
};

// Right and Bottom are exclusive, as on the classic platform.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;

  static TRect FromBounds(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  // An inverted rectangle counts as empty too, which Intersect relies on.
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
  TRect Intersect(const TRect& o) const {
    TRect r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right), std::min(Bottom, o.Bottom)};
    // Rectangles that do not meet give the all-zero one, so every empty result compares equal.
    return r.IsEmpty() ? TRect{} : r;
  }
  TRect Union(const TRect& o) const {
    // An empty side is left out, or an all-zero rectangle would stretch the result to the origin.
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return {std::min(Left, o.Left), std::min(Top, o.Top), std::max(Right, o.Right), std::max(Bottom, o.Bottom)};
  }
  // A negative d shrinks, and may leave an inverted rectangle.
  TRect Inflate(int d) const { return {Left - d, Top - d, Right + d, Bottom + d}; }
  bool operator==(const TRect&) const = default;
};
