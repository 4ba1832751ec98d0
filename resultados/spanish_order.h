#pragma once

#include <memory>
#include <string_view>

// Names in the order a Spanish reader looks for them: «Álvaro» among the A, «María José» before «Martina»,
// case and accents second. Without ICU, by the names' keys (name_key), then by their bytes.
namespace resultados {

class SpanishOrder {
  public:
    SpanishOrder();
    ~SpanishOrder();
    SpanishOrder(const SpanishOrder&) = delete;
    SpanishOrder& operator=(const SpanishOrder&) = delete;
    bool before(std::string_view a, std::string_view b) const;

  private:
    struct Collator;
    std::unique_ptr<Collator> collator_;
};

}  // namespace resultados
