// The loading indicator shown while files are read.
#pragma once

// 1, or 0 when no memory was available.
int CreateLoadingView();
int LoadLoadingViewImages();
void BeginLoadingIndicator();
void EndLoadingIndicator();
// One frame while a file read waits: the indicator's, or the frame pump's
// when there is no indicator.
void PumpLoadingIndicator();
