/*
 * Holds a complex number as two doubles with the arithmetic the spectrum code needs; each operator
 * returns a new value and leaves both operands unchanged.
 */
#pragma once
#include <cmath>

// A small complex value for the spectrum analysis.
class CComplex
{
public:
    constexpr CComplex() = default;
    constexpr CComplex(double r, double i) : re(r), im(i) {}

    constexpr CComplex operator+(const CComplex& b) const { return {re + b.re, im + b.im}; }
    constexpr CComplex operator-(const CComplex& b) const { return {re - b.re, im - b.im}; }
    constexpr CComplex operator*(const CComplex& b) const
    {
        return {re * b.re - im * b.im, re * b.im + im * b.re};
    }
    // (a · conj b) / |b|²
    constexpr CComplex operator/(const CComplex& b) const
    {
        // d is |b|²; for example (1 + 2i) / (1 + i) gives d = 2 and a result of 1.5 + 0.5i.
        const double d = b.re * b.re + b.im * b.im;
        return {(re * b.re + im * b.im) / d, (im * b.re - re * b.im) / d};
    }
    double Modulus() const { return std::sqrt(re * re + im * im); }

    double re = 0.0;
    double im = 0.0;
};
