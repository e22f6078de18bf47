// The loading indicator shown while files are read.
#pragma once

// 1, or 0 when no memory was available.
int CreateLoadingView();
int LoadLoadingViewImages();
void BeginLoadingIndicator();
void EndLoadingIndicator();
