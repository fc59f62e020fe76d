#pragma once

#include <QString>

// The lenient readings of numbers stored as text: nothing here ever fails, a text
// that is not a number reads as 0.

// An optional "+" or "-", then the leading decimal digits; no digits give 0.
// Values beyond the 32-bit range saturate.
int parse_int_lenient(const QString& text);

// Every decimal digit of the text counts, the first "." is the decimal point and
// any other character is skipped; "E"/"e" ends the mantissa and the integer after
// it is a power of ten; a leading "-" makes the result negative.
double parse_real_lenient(const QString& text);

// Nearest integer, halves to the even neighbour (saturating at the 32-bit range).
int round_half_even(double v);
