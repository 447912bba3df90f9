import { describe, expect, it, vi } from 'vitest';
import { base64BytesByTable, displayablePreview, releasePreview } from './previewSrc';

describe('base64BytesByTable', () => {
  it.each([[''], ['f'], ['fo'], ['foo'], ['foob'], ['fooba'], ['foobar'], ['\u0000\u00ff\u0080 binary \u00fe']])(
    'decodes what btoa encoded from %j',
    (text) => {
      const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
      expect(Array.from(base64BytesByTable(btoa(text)))).toEqual(Array.from(bytes));
    },
  );

  it('decodes every byte value', () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    expect(Array.from(base64BytesByTable(Buffer.from(all).toString('base64')))).toEqual(Array.from(all));
  });
});

describe('displayablePreview', () => {
  const png = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3, 250]);
  const dataUrl = `data:image/png;base64,${Buffer.from(png).toString('base64')}`;

  it('keeps a data URL within the limit', () => {
    expect(displayablePreview(dataUrl, dataUrl.length)).toBe(dataUrl);
  });

  it('turns a longer one into an object URL of the same bytes and type, freed once', async () => {
    const made = vi.spyOn(URL, 'createObjectURL');
    const url = displayablePreview(dataUrl, dataUrl.length - 1);
    expect(url.startsWith('blob:')).toBe(true);
    const blob = made.mock.calls[0][0] as Blob;
    made.mockRestore();
    expect(blob.type).toBe('image/png');
    expect(Array.from(new Uint8Array(await blob.arrayBuffer()))).toEqual(Array.from(png));
    const revoked: string[] = [];
    const revoke = URL.revokeObjectURL;
    URL.revokeObjectURL = (u: string) => void revoked.push(u);
    try {
      releasePreview(url);
      releasePreview(url);
      releasePreview('blob:someone-else');
      releasePreview(dataUrl);
    } finally {
      URL.revokeObjectURL = revoke;
    }
    expect(revoked).toEqual([url]);
  });
});
