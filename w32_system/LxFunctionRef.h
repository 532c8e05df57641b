// A callable handed down a call: it refers to the caller's callable instead
// of copying it, so that passing a lambda never allocates. std::function
// takes a block of the heap for a lambda with more than a couple of
// captures and throws when it is refused, out of functions that promise a
// status code. Only for parameters: the callable must outlive the call.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace lxfunc
{

template <class Signature> class FunctionRef;

template <class R, class... Args> class FunctionRef<R(Args...)>
{
    template <class F>
    static constexpr bool kCallableObject =
        !std::is_same_v<std::decay_t<F>, FunctionRef> &&
        !std::is_function_v<std::remove_reference_t<F>> && !std::is_pointer_v<std::decay_t<F>> &&
        std::is_invocable_r_v<R, F&, Args...>;

  public:
    template <class F, class = std::enable_if_t<kCallableObject<F>>>
    FunctionRef(F&& f) noexcept
        : m_call([](Target target, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(target.object))(
                  std::forward<Args>(args)...);
          })
    {
        m_target.object = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
    }
    FunctionRef(R (*function)(Args...)) noexcept
        : m_call([](Target target, Args... args) -> R {
              return target.function(std::forward<Args>(args)...);
          })
    {
        m_target.function = function;
    }

    R operator()(Args... args) const { return m_call(m_target, std::forward<Args>(args)...); }

  private:
    union Target {
        void* object;
        R (*function)(Args...);
    };
    Target m_target;
    R (*m_call)(Target, Args...);
};

} // namespace lxfunc
