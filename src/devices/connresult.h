#pragma once

#include <QString>
#include <functional>
#include <optional>

// The outcome of one asynchronous call to the connectivity manager: a value, or the name of the
// error (a D-Bus error name, or one of the proxy's own signature errors) with its text.
template<typename T>
struct ConnResult
{
    std::optional<T> value;
    QString errorName;
    QString errorMessage;

    bool ok() const { return value.has_value(); }

    static ConnResult success(T v) { return { std::move(v), {}, {} }; }
    static ConnResult failure(QString name, QString message)
    {
        return { std::nullopt, std::move(name), std::move(message) };
    }
};

template<typename T>
using ConnCallback = std::function<void(const ConnResult<T> &)>;
