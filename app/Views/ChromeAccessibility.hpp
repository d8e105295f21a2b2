#pragma once

namespace orvantis {

// Tells screen readers what the painted chrome is: the page list is a list whose rows are list items.
// Installed once; later calls do nothing.
void installChromeAccessibility();

}
