#pragma once
// Number rules shared by every part of the program: rounding halves to the
// even neighbour and integer division truncating toward zero.

#include <cmath>
#include <cstdint>

namespace gm {

// round(x): nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline int roundHalfEven(double x)
{
    return static_cast<int>(std::nearbyint(x)); // default FE_TONEAREST mode
}
inline int roundHalfEven(float x)
{
    return static_cast<int>(std::nearbyintf(x));
}

// a div b: truncates toward zero, as C++ integer division does.
constexpr int idiv(int a, int b) { return a / b; }

} // namespace gm
