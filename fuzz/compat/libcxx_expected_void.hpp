#pragma once
// Force-included into every source of the fuzzing build (libc++ 16 only).
//
// libc++ 16 checks std::expected<T, E>'s converting constructor against
// std::expected<void, E> by asking std::is_constructible<T, void>; for a T
// whose constructors are templates (std::string, std::optional, a record
// holding one) that question instantiates them with `void` and fails hard,
// where the standard has a plain "no". So an overload set taking both
// Result<T> and Status fails to compile. Answering the question directly
// restores the standard behaviour; libc++ 17 guards the constructor itself.

#include <type_traits>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
template <class T>
struct std::is_constructible<T, void> : std::false_type {};
#endif
