#pragma once
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

// Sets variables of the test process's own environment (nullopt removes one) and puts the
// old values back when it goes.
class CScopedEnv
{
public:
    using Env = std::map<std::string, std::optional<std::string>>;
    explicit CScopedEnv(const Env& env)
    {
        for (const auto& [name, value] : env)
        {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            Apply(name, value);
        }
    }
    ~CScopedEnv()
    {
        for (const auto& [name, value] : saved_)
            Apply(name, value);
    }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    static void Apply(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    Env saved_;
};
