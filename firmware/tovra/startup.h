#pragma once

// The application. "Main Task" calls it once the interrupt controller, the tick and the console are up.
void startup();
