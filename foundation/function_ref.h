// A callable borrowed for the length of a call, without a copy or an allocation.
#pragma once

#include <type_traits>
#include <utility>

namespace qf {

template <class Signature>
class FunctionRef;

/// A borrowed lambda, for parameters: it lets a runner be compiled once instead of once per caller.
template <class Result, class... Args>
class FunctionRef<Result(Args...)> {
 public:
  template <class Function>
  requires std::is_invocable_r_v<Result, const Function&, Args...> FunctionRef(
      const Function& function)
      : function_(&function), call_([](const void* erased, Args... args) -> Result {
          return (*static_cast<const Function*>(erased))(std::forward<Args>(args)...);
        }) {}

  Result operator()(Args... args) const { return call_(function_, std::forward<Args>(args)...); }

 private:
  const void* function_;
  Result (*call_)(const void*, Args...);
};

}  // namespace qf
