import { describe, expect, it } from 'vitest';
import type { TextLayer } from './editCanvas';
import { INITIAL_EDIT_STATE, NO_LAYERS, editReducer, type EditAction, type EditState } from './editState';

const layer = (id: string, text: string, extra: Partial<TextLayer> = {}): TextLayer => ({
  id,
  x: 10,
  y: 20,
  text,
  size: 36,
  color: '#ffffff',
  ...extra,
});

const run = (state: EditState, ...actions: EditAction[]) => actions.reduce(editReducer, state);

describe('editReducer', () => {
  it('an action that changes nothing gives back the same record, so nothing is rendered again', () => {
    const drawn = run(INITIAL_EDIT_STATE, { type: 'drawn', width: 300, height: 200, displayScale: 0.5 });
    const actions: EditAction[] = [
      { type: 'drawn', width: 300, height: 200 },
      { type: 'clearLayers' },
      { type: 'endLayerEdit' },
      { type: 'crop', rect: null },
      { type: 'options', change: { brushSize: drawn.brushSize } },
      { type: 'resizeTyped', axis: 'w', value: 300, ratio: 2 / 3 },
    ];
    for (const action of actions) expect(editReducer(drawn, action), action.type).toBe(drawn);
  });

  it('ending a layer edit drops a blank selected layer, keeps one with text, and empties to the one empty list', () => {
    const blank = run(INITIAL_EDIT_STATE, { type: 'addLayer', layer: layer('a', ' ') });
    expect(blank).toMatchObject({ selectedLayerId: 'a', unsaved: true });
    const ended = editReducer(blank, { type: 'endLayerEdit' });
    expect(ended.layers).toBe(NO_LAYERS);
    expect(ended.selectedLayerId).toBeNull();

    const typed = run(blank, { type: 'updateLayer', id: 'a', change: { text: 'hi' } }, { type: 'endLayerEdit' });
    expect(typed.layers.map((l) => l.text)).toEqual(['hi']);
    expect(typed.selectedLayerId).toBeNull();
  });

  it("the panel's size and colour follow the layer selected and the ones chosen for it, not its text or place", () => {
    const two = run(
      INITIAL_EDIT_STATE,
      { type: 'addLayer', layer: layer('a', 'x', { size: 50, color: '#ff0000' }) },
      { type: 'addLayer', layer: layer('b', 'y') },
    );
    expect(two).toMatchObject({ selectedLayerId: 'b', textSize: 36, textColor: '#ffffff' });
    const back = editReducer(two, { type: 'selectLayer', layer: two.layers[0] });
    expect(back).toMatchObject({ selectedLayerId: 'a', textSize: 50, textColor: '#ff0000' });
    const moved = editReducer(back, { type: 'updateLayer', id: 'a', change: { x: 99, text: 'z' } });
    expect(moved).toMatchObject({ textSize: 50, textColor: '#ff0000' });
    const styled = editReducer(moved, { type: 'updateLayer', id: 'a', change: { size: 80 } });
    expect(styled.textSize).toBe(80);
    expect(styled.layers[0]).toMatchObject({ x: 99, text: 'z', size: 80 });
    expect(styled.layers[1]).toBe(two.layers[1]);
  });

  it.each([
    ['locked, width typed', true, 'w', 150, 2 / 3, { resizeWidth: 150, resizeHeight: 100 }],
    ['locked, height typed', true, 'h', 50, 3 / 2, { resizeWidth: 75, resizeHeight: 50 }],
    ['locked, never below 1', true, 'w', 1, 1 / 1000, { resizeWidth: 1, resizeHeight: 1 }],
    ['unlocked', false, 'w', 150, 2 / 3, { resizeWidth: 150, resizeHeight: 200 }],
    ['locked, no picture yet', true, 'h', 50, null, { resizeWidth: 300, resizeHeight: 50 }],
  ] as const)('a typed resize, %s', (_, lockAspect, axis, value, ratio, want) => {
    const drawn = run(
      INITIAL_EDIT_STATE,
      { type: 'drawn', width: 300, height: 200 },
      { type: 'options', change: { lockAspect } },
    );
    expect(editReducer(drawn, { type: 'resizeTyped', axis, value, ratio })).toMatchObject(want);
  });

  it('undo, save and a new picture settle what is unsaved and what can be undone', () => {
    const edited = run(
      INITIAL_EDIT_STATE,
      { type: 'loaded' },
      { type: 'tool', tool: 'filter' },
      { type: 'undoPushed' },
      { type: 'filter', filter: 'gray' },
      { type: 'addLayer', layer: layer('a', 'x') },
    );
    expect(edited).toMatchObject({ loaded: true, canUndo: true, unsaved: true });
    for (const left of [true, false]) {
      expect(editReducer(edited, { type: 'undone', left })).toMatchObject({
        canUndo: left,
        unsaved: left,
        filter: 'none',
        layers: NO_LAYERS,
        selectedLayerId: null,
      });
    }
    expect(editReducer(edited, { type: 'saved' })).toMatchObject({ canUndo: false, unsaved: false, filter: 'gray' });
    expect(editReducer(edited, { type: 'loaded' })).toMatchObject({
      canUndo: false,
      unsaved: false,
      layers: NO_LAYERS,
      tool: 'filter',
      filter: 'gray',
    });
  });
});
