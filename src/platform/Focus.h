// The Tab order of a window's controls.
#pragma once
#include <initializer_list>

class QWidget;

namespace platform {

// Makes Tab visit `chain` in the order given, the last one back to the
// first; widgets that take no Tab focus are passed over.
void setTabChain(std::initializer_list<QWidget*> chain);

}  // namespace platform
