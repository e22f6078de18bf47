// The per-frame callbacks.
#pragma once

class CCallbackRegistry;

// The registry, or null.
CCallbackRegistry* CreateCallbackRegistry();
// Runs every registered callback once; nothing without the registry.
void TickCallbacks();
// Stop and restart the running of the callbacks.
void SuspendCallbacks();
void ResumeCallbacks();
