// Printing one picture through the webview's print dialog; the print view arrives with printing.
export function printImage(_source: string, _title = 'Tolvia打印'): void {}
