import { describe, expect, it } from 'vitest';

describe('page build', () => {
  it('has a document to render into', () => {
    document.body.innerHTML = '<div id="root"></div>';
    expect(document.getElementById('root')).not.toBeNull();
  });
});
