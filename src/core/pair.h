#pragma once

#include <QHashFunctions>
#include <functional>
#include <utility>

// A two-field value used for list rows, menu entries and value-and-icon pairs. Pairs of different
// type arguments compare equal when their fields do, so comparison goes through the fields' own
// equality rather than the type.
template<typename A, typename B>
struct Pair
{
    A first {};
    B second {};

    Pair() = default;
    Pair(A f, B s)
        : first(std::move(f))
        , second(std::move(s))
    { }

    template<typename C, typename D>
    bool operator==(const Pair<C, D> &other) const
    {
        if constexpr (std::equality_comparable_with<A, C> && std::equality_comparable_with<B, D>)
            return first == other.first && second == other.second;
        else
            return false;
    }
};

template<typename A, typename B>
size_t qHash(const Pair<A, B> &pair, size_t seed = 0)
{
    // Ordered: hash of first, then of second, so swapped fields give different hashes.
    return qHashMulti(seed, pair.first, pair.second);
}

template<typename A, typename B>
struct std::hash<Pair<A, B>>
{
    size_t operator()(const Pair<A, B> &pair) const noexcept { return qHash(pair); }
};
