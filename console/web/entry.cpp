// The browser build's entry: the page has its terminal ready when it starts main.
#include "console/web/web_backend.h"
#include "shell/shell.h"

int main() { return gulu::run_in_page(gulu::main); }
