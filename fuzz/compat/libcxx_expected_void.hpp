#pragma once
// Force-included into every source of the fuzzing build (libc++ 16 only).
//
// libc++ 16 checks std::expected<std::string, E>'s converting constructor
// against std::expected<void, E> by asking whether a std::string can be made
// from `void`; std::string's constructor template then forms `const void&`
// outside the immediate context, a hard error where the standard has a plain
// "no". So an overload set taking both Result<std::string> and Status fails
// to compile. Answering the one question directly restores the standard
// behaviour; libc++ 17 guards the constructor itself.

#include <string>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
template <class CharT, class Traits>
struct std::__can_be_converted_to_string_view<CharT, Traits, void> : std::false_type {};
#endif
