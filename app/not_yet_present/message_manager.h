// The message manager that turns message ids into texts.
#pragma once

// 1 or 0.
int CreateMessageManager();
